/*
 * Routes requests by path and runs the middleware and handler that belong to each route.
 * Registration goes from a group's Handle through AddRoute to NodeFor, which grows one tree of
 * path segments per method; serving goes from Serve through Dispatch and RouteRequest to Match,
 * which walks that tree. Registration changes the trees without a lock while serving only reads
 * them, so all of it belongs before the first concurrent request. Requests cut off before they
 * were read take a path of their own, Refused, with no routing or middleware.
 */
#include "http/engine.hpp"

#include <exception>
#include <stdexcept>

#include "constants/error_codes.hpp"
#include "http/legacy_body.hpp"
#include "http/problem.hpp"
#include "metrics/http_metrics.hpp"
#include "util/html.hpp"

namespace pos::http {

// One position in a method's tree. A node can exist just as a step towards longer routes, or just
// to carry a body limit; only non-null `handlers` makes it a route. `param_name` sits on the
// parent and names the segment that the `param` child stands for.
struct Engine::Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> literal;
    std::unique_ptr<Node> param;
    std::string param_name;
    // Not owned: points at a chain kept in Engine::chains_.
    const HandlersChain* handlers = nullptr;
    size_t body_limit = 0;
    size_t route = 0;
};

namespace {

// "/a/b/" gives "a", "b", "" and "/a/b" gives "a", "b": the empty last segment is what makes a
// trailing slash a different route. "/" gives a single empty segment. The views point into `path`,
// which must outlive them.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> segs;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (;;) {
        auto slash = path.find('/');
        segs.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segs;
}

// Puts exactly one slash at the seam: "/v1/" with "/items", or "/v1" with "items", gives
// "/v1/items". An empty `rel` returns the base as it is, its trailing slash included.
std::string JoinPaths(std::string_view base, std::string_view rel) {
    if (rel.empty()) return std::string(base);
    std::string out(base);
    if (!out.empty() && out.back() == '/') out.pop_back();
    if (rel.front() != '/') out += '/';
    out.append(rel);
    return out;
}

}  // namespace

// The child takes a copy of this group's middleware as it stands now, so a later Use on the parent
// does not reach it.
RouterGroup RouterGroup::Group(std::string_view path, std::vector<HandlerFunc> middleware) const {
    RouterGroup g(engine_, JoinPaths(base_, path));
    g.handlers_ = handlers_;
    for (auto& m : middleware) g.handlers_.push_back(std::move(m));
    return g;
}

// The chain is fixed here: the group's middleware so far, then the handler last. Middleware added
// with Use afterwards applies to later routes only.
void RouterGroup::Handle(std::string_view method, std::string_view path, HandlerFunc handler) const {
    HandlersChain chain = handlers_;
    chain.push_back(std::move(handler));
    engine_->AddRoute(method, JoinPaths(base_, path), std::move(chain));
}

// The engine is its own root group, so routes can be registered on it directly. Groups keep this
// pointer, so the engine must outlive their use.
Engine::Engine() : RouterGroup(this, "/") {}
// Defined here because destroying the trees needs the complete Node, which the header only
// declares.
Engine::~Engine() = default;

void Engine::AddRoute(std::string_view method, std::string_view path, HandlersChain chain) {
    Node* n = NodeFor(method, path);
    // Checked before anything is appended, so a rejected duplicate leaves chains_ and routes_
    // equally long. A node that AllowBody made earlier has no handlers yet and passes.
    if (n->handlers)
        throw std::logic_error("route registered twice: " + std::string(method) + " " + std::string(path));
    // Each chain has its own allocation, so the pointers held by nodes stay valid when the vector
    // grows.
    chains_.push_back(std::make_unique<HandlersChain>(std::move(chain)));
    routes_.push_back({std::string(method), std::string(path)});
    n->handlers = chains_.back().get();
    // The index serves both chains_ and routes_: the third route registered gets 2, and routes_[2]
    // describes it.
    n->route = chains_.size() - 1;
}

// Takes the full pattern, with no group base joined on, and parameter names must agree with the
// route's or NodeFor throws. A limit of 0 reads as no allowance.
void Engine::AllowBody(std::string_view method, std::string_view path, size_t bytes) {
    NodeFor(method, path)->body_limit = bytes;
}

// Finds the node of a pattern, creating whatever is missing on the way. AddRoute and AllowBody
// both come through here and so reach the same node in either order.
Engine::Node* Engine::NodeFor(std::string_view method, std::string_view path) {
    auto& root = trees_[std::string(method)];
    if (!root) root = std::make_unique<Node>();
    Node* n = root.get();
    for (auto seg : Split(path)) {
        if (!seg.empty() && seg.front() == ':') {
            std::string name(seg.substr(1));
            // A node has a single parameter child, so patterns sharing that place must share the
            // name: "/orders/:id" followed by "/orders/:order/items" throws.
            if (!n->param) {
                n->param = std::make_unique<Node>();
                n->param_name = name;
            } else if (n->param_name != name) {
                throw std::logic_error("conflicting parameter names at " + std::string(path));
            }
            n = n->param.get();
        } else {
            auto it = n->literal.find(seg);
            if (it == n->literal.end())
                it = n->literal.emplace(std::string(seg), std::make_unique<Node>()).first;
            n = it->second.get();
        }
    }
    return n;
}

namespace {

// The node of the route that matches, or null. `has` tells which nodes count as routes.
template <class NodeT, class Has>
const NodeT* Walk(const NodeT* n, const std::vector<std::string_view>& segs, size_t i,
                  std::vector<std::pair<std::string, std::string>>& params, const Has& has) {
    // Out of segments: a node that is no route yields null, which sends the callers back to try
    // their other branches.
    if (i == segs.size()) return has(*n) ? n : nullptr;
    auto seg = segs[i];
    // The literal branch goes first but does not commit. With routes "/a/b" and "/:x/c", the path
    // "/a/c" enters "a", finds no "c" there, comes back and matches with x = "a".
    if (auto it = n->literal.find(seg); it != n->literal.end()) {
        if (auto* h = Walk(it->second.get(), segs, i + 1, params, has)) return h;
    }
    // A parameter never takes an empty segment, so "/items/" does not match "/items/:id" and can
    // still be redirected to "/items".
    if (n->param && !seg.empty()) {
        params.emplace_back(n->param_name, std::string(seg));
        if (auto* h = Walk(n->param.get(), segs, i + 1, params, has)) return h;
        // Drops the value of the failed branch, so `params` ends up with only those of the route
        // that matched.
        params.pop_back();
    }
    return nullptr;
}

}  // namespace

// `out` is meaningful only when this returns true. An unknown method, or a path that does not
// start with a slash, returns before `out` is touched.
bool Engine::Match(std::string_view method, std::string_view path, RouteMatch& out) const {
    auto t = trees_.find(method);
    if (t == trees_.end() || path.empty() || path.front() != '/') return false;
    // Callers reuse one RouteMatch for several tries; without this the parameters would pile up.
    out.params.clear();
    auto* n = Walk(t->second.get(), Split(path), 0, out.params,
                   [](const Node& x) { return x.handlers != nullptr; });
    out.handlers = n ? n->handlers : nullptr;
    out.body_limit = n ? n->body_limit : 0;
    out.route = n ? n->route : 0;
    return out.handlers != nullptr;
}

// Looks the method up exactly as given: a HEAD request does not fall back to the GET route's
// allowance here, unlike in RouteRequest.
size_t Engine::BodyLimit(std::string_view method, std::string_view path) const {
    auto t = trees_.find(method);
    if (t == trees_.end() || path.empty() || path.front() != '/') return 0;
    std::vector<std::pair<std::string, std::string>> params;
    // An allowance counts before its route's handler is registered too.
    auto* n = Walk(t->second.get(), Split(path), 0, params,
                   [](const Node& x) { return x.handlers != nullptr || x.body_limit != 0; });
    return n ? n->body_limit : 0;
}

namespace {

constexpr std::string_view kPreflightMethods = "GET, HEAD, POST, PUT, DELETE";
// What a browser may send: the credentials, the body, the contract's own headers and the
// descriptive headers the service reads.
constexpr std::string_view kPreflightHeaders =
    "Authorization, Content-Type, Idempotency-Key, Api-Version, debug-id, X-Request-Id, x-appid, "
    "x-appversion, X-AppType, x_organization_id, x_owner_id, X-DeviceOS, X-Platform, x-user-locale, "
    "locale, accept-language";
constexpr std::string_view kExposedHeaders =
    "debug-id, Api-Version, Idempotent-Replayed, Retry-After, X-Request-Id";

// Below 400 everything is Ok, redirects included. From 400 on, a named kind outranks the status: a
// 503 with a kind other than Internal or Unavailable counts as Refused. Without a kind, 500 is the
// border.
metrics::HttpMetrics::Outcome OutcomeOf(const std::optional<ErrorKind>& kind, int status) {
    using O = metrics::HttpMetrics::Outcome;
    if (status < 400) return O::Ok;
    if (kind) return *kind == ErrorKind::Internal || *kind == ErrorKind::Unavailable ? O::Fault : O::Refused;
    return status >= 500 ? O::Fault : O::Refused;
}

// Keeps what a handler or middleware set before: "Accept-Language" becomes "Accept-Language,
// Origin".
void AddVary(Response& res, std::string_view value) {
    std::string_view had = res.Header("Vary");
    if (had.empty()) return res.SetHeader("Vary", std::string(value));
    res.SetHeader("Vary", fmt::format("{}, {}", had, value));
}

// The CORS headers of an answer to a listed origin.
void AddCors(Response& res, std::string_view origin) {
    res.SetHeader("Access-Control-Allow-Origin", std::string(origin));
    // The answer names one particular origin, so a cache must not hand it to a browser on another.
    AddVary(res, "Origin");
    res.SetHeader("Access-Control-Expose-Headers", std::string(kExposedHeaders));
}

}  // namespace

void Engine::Serve(Request& req, Response& res) const {
    // Stays at this value for preflights, redirects, rejected versions and unmatched paths; only a
    // matched route replaces it.
    size_t route = metrics::HttpMetrics::kUnmatched;
    std::optional<ErrorKind> kind;
    if (!metrics_) return Dispatch(req, res, route, kind);
    // Recorded on the way out, also when an exception escapes (the server answers it with a 500).
    struct Record {
        const Engine& e;
        const Request& req;
        const Response& res;
        // References, because Dispatch fills in the route and kind after the record is built; the
        // destructor then reads their final values.
        const size_t& route;
        const std::optional<ErrorKind>& kind;
        // Compared with the count at destruction, so an exception already in flight when Serve was
        // entered is not taken for one thrown by this request.
        const int exceptions = std::uncaught_exceptions();
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        ~Record() {
            const bool threw = std::uncaught_exceptions() > exceptions;
            // After a throw res.status may still hold whatever was set before it, so it is not
            // used.
            const int status = threw ? 500 : res.status;
            e.metrics_->Observe(route, req.method, status,
                                threw ? metrics::HttpMetrics::Outcome::Fault : OutcomeOf(kind, status),
                                std::chrono::steady_clock::now() - start);
        }
    } record{*this, req, res, route, kind};
    Dispatch(req, res, route, kind);
}

std::string_view Engine::CorsOrigin(const Request& req) const {
    if (contract_.cors_allowed_origins.empty()) return {};
    const std::string_view origin = req.Header("Origin");
    if (origin.empty()) return {};
    for (const auto& allowed : contract_.cors_allowed_origins)
        if (allowed == origin) return origin;
    return {};
}

// Settles the preflight first, then the version, then the route, and adds the common headers last.
// A preflight returns early and leaves `route` and `kind` as Serve set them.
void Engine::Dispatch(Request& req, Response& res, size_t& route, std::optional<ErrorKind>& kind) const {
    Context c(req, res);
    const std::string_view origin = CorsOrigin(req);
    // A preflight is decided by its origin alone: it carries no Api-Version, no credentials.
    if (!origin.empty() && req.method == "OPTIONS" && !req.Header("Access-Control-Request-Method").empty()) {
        res.status = 204;
        res.SetHeader("Access-Control-Allow-Origin", std::string(origin));
        res.SetHeader("Access-Control-Allow-Methods", std::string(kPreflightMethods));
        res.SetHeader("Access-Control-Allow-Headers", std::string(kPreflightHeaders));
        res.SetHeader("Access-Control-Max-Age", "600");
        AddVary(res, "Origin");
        res.SetHeader(kApiVersionHeader, std::string(Name(contract_.default_version)));
        return;
    }

    const std::string_view asked = req.Header(kApiVersionHeader);
    // Only an absent header means the default. One that is present but unknown leaves this empty
    // and leads to the 400.
    std::optional<ApiVersion> version = asked.empty() ? contract_.default_version : ParseApiVersion(asked);
    if (version) {
        // Must precede routing, which picks the form of its 404 and 405 by this version.
        c.api_version = *version;
        RouteRequest(c, route);
    } else {
        // Answered in the newest shape, which is the one that can say why.
        c.api_version = kLatestApiVersion;
        Unrouted(c, 400);
        // Global middleware may have answered already; that answer stands.
        if (!c.Written()) {
            std::string supported;
            for (ApiVersion v : kApiVersions) {
                if (!supported.empty()) supported += ", ";
                supported += Name(v);
            }
            WriteProblem(
                c,
                Problem(400, "unsupported_api_version",
                        fmt::format("This Api-Version is not supported; supported versions: {}.", supported),
                        {{std::string(kApiVersionHeader), fmt::format("must be one of {}", supported)}}),
                ErrorKind::Invalid);
        }
    }
    // Set after the chain has run, so handler answers, redirects and errors all get these headers.
    // An exception skips them.
    res.SetHeader(kApiVersionHeader, std::string(Name(c.api_version)));
    if (!origin.empty()) AddCors(res, origin);
    // The context ends with this call, so the kind is copied out for the metrics.
    kind = c.error_kind;
}

// Uses the engine's own middleware list, not a snapshot, so middleware added after the routes runs
// here too. The status is set first, and a middleware that writes nothing leaves the answer to the
// caller.
void Engine::Unrouted(Context& c, int status) const {
    c.response.status = status;
    c.SetChain(&handlers_);
    c.Next();
}

// Tries the path against every method's tree. The map is sorted, so the list comes out in
// alphabetical order.
std::string Engine::AllowedMethods(std::string_view path) const {
    std::string allow;
    RouteMatch m;
    for (const auto& [method, tree] : trees_) {
        (void)tree;
        if (!Match(method, path, m)) continue;
        if (!allow.empty()) allow += ", ";
        allow += method;
        // GET routes also serve HEAD. Where HEAD has a route of its own, its own tree adds it, and
        // this check keeps it from being listed twice.
        if (method == "GET" && !Match("HEAD", path, m)) allow += ", HEAD";
    }
    return allow;
}

void Engine::RouteRequest(Context& c, size_t& route) const {
    Request& req = c.request;
    Response& res = c.response;
    // HEAD is the GET route's answer without its body (the server leaves the body out).
    const bool head = req.method == "HEAD";
    RouteMatch m;
    // A route registered for HEAD itself wins over the GET route.
    if (Match(req.method, req.path, m) || (head && Match("GET", req.path, m))) {
        // Set before the chain runs, so a handler that throws is still counted under its route.
        route = m.route;
        c.params = std::move(m.params);
        c.SetChain(m.handlers);
        c.Next();
        return;
    }

    // The same path with a trailing slash added or removed: redirect, no middleware.
    if (req.path != "/") {
        std::string alt = req.path;
        if (alt.size() > 1 && alt.back() == '/') {
            alt.pop_back();
        } else {
            alt += '/';
        }
        // Redirects only when the other spelling is a real route for this method; otherwise the
        // request goes on to 404 or 405.
        RouteMatch tsr;
        if (Match(req.method, alt, tsr) || (head && Match("GET", alt, tsr))) {
            // Keep the path as the client encoded it.
            std::string raw_path = req.target.substr(0, req.target.find('?'));
            if (raw_path.size() > 1 && raw_path.back() == '/') {
                raw_path.pop_back();
            } else {
                raw_path += '/';
            }
            std::string location = raw_path;
            if (!req.raw_query.empty()) location += "?" + req.raw_query;
            // A 307 makes the client repeat the same method and body; after a 301 many clients
            // would turn a POST into a GET.
            res.status = req.method == "GET" || head ? 301 : 307;
            res.SetHeader("Location", location);
            if (req.method == "GET" || head) {
                res.SetHeader("Content-Type", "text/html; charset=utf-8");
                // The location comes from the request, so it is escaped before it goes into HTML.
                res.body = "<a href=\"" + util::HtmlEscape(location) + "\">" +
                           std::string(StatusText(res.status)) + "</a>.\n\n";
            }
            return;
        }
    }

    // Unmatched: the global middleware still run, then the plain 404 (or, where the version
    // says so, a problem: 405 naming the methods the path takes, else 404).
    Unrouted(c, 404);
    if (c.Written()) return;
    if (!UsesProblems(c.api_version)) {
        res.status = 404;
        res.SetHeader("Content-Type", "text/plain");
        res.body = "404 page not found";
        return;
    }
    // Reached only when this method has no route here, so a non-empty list means the path exists
    // for other methods.
    if (std::string allow = AllowedMethods(req.path); !allow.empty()) {
        res.SetHeader("Allow", allow);
        WriteProblem(c, Problem(405, "method_not_allowed",
                                fmt::format("This path does not take this method; it takes {}.", allow)));
        return;
    }
    WriteProblem(c, Problem(404, "route_not_found", "No route matches this path."));
}

// Works without a Context, so no middleware runs, and the id, version and CORS headers are set
// here by hand.
void Engine::Refused(const Request& req, Response& res) const {
    // A 431's headers may stop short of Api-Version: then it is the default's answer.
    const std::string_view asked = req.Header(kApiVersionHeader);
    // An unknown version falls back to the default here instead of causing a 400, since the
    // request already has its error.
    const std::optional<ApiVersion> parsed = asked.empty() ? std::nullopt : ParseApiVersion(asked);
    const ApiVersion version = parsed.value_or(contract_.default_version);
    const std::string_view forwarded_id = req.Header("X-Request-Id");
    std::string id(req.Header("debug-id"));
    // The client's debug-id comes first, then its X-Request-Id.
    if (id.empty()) id = forwarded_id;
    // A malformed request keeps its bare answer: nothing in it can be trusted to be what was meant.
    if (UsesProblems(version) && res.status != 400) {
        // A problem body carries an id, so one is made when the client sent none.
        if (id.empty()) id = Uuid::NewV4().String();
        const Problem p =
            res.status == 413
                ? Problem(413, "body_too_large", "The request body is larger than this route takes.")
                : Problem(res.status, "header_too_large", "The request's header is too large.");
        res.SetHeader("Content-Type", std::string(kProblemContentType));
        // Must come before the id is moved into the header below.
        res.body = ProblemBody(p, id);
        res.SetHeader("debug-id", std::move(id));
    } else {
        // In the envelope form only a 413 gets a body here; other statuses go out with headers
        // alone.
        if (res.status == 413) {
            res.SetHeader("Content-Type", "application/json");
            res.body = EnvelopeFailure(constants::kCodeBodyTooLarge, "request", "request body too large");
        }
        if (!forwarded_id.empty()) res.SetHeader("debug-id", std::move(id));
    }
    if (!forwarded_id.empty()) res.SetHeader("X-Request-Id", std::string(forwarded_id));
    res.SetHeader(kApiVersionHeader, std::string(Name(version)));
    if (std::string_view origin = CorsOrigin(req); !origin.empty()) AddCors(res, origin);
}

}  // namespace pos::http
