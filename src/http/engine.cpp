#include "http/engine.hpp"

#include <exception>
#include <stdexcept>

#include "metrics/http_metrics.hpp"
#include "util/html.hpp"

namespace pos::http {

struct Engine::Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> literal;
    std::unique_ptr<Node> param;
    std::string param_name;
    const HandlersChain* handlers = nullptr;
    size_t body_limit = 0;
    size_t route = 0;
};

namespace {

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

std::string JoinPaths(std::string_view base, std::string_view rel) {
    if (rel.empty()) return std::string(base);
    std::string out(base);
    if (!out.empty() && out.back() == '/') out.pop_back();
    if (rel.front() != '/') out += '/';
    out.append(rel);
    return out;
}

}  // namespace

RouterGroup RouterGroup::Group(std::string_view path, std::vector<HandlerFunc> middleware) const {
    RouterGroup g(engine_, JoinPaths(base_, path));
    g.handlers_ = handlers_;
    for (auto& m : middleware) g.handlers_.push_back(std::move(m));
    return g;
}

void RouterGroup::Handle(std::string_view method, std::string_view path, HandlerFunc handler) const {
    HandlersChain chain = handlers_;
    chain.push_back(std::move(handler));
    engine_->AddRoute(method, JoinPaths(base_, path), std::move(chain));
}

Engine::Engine() : RouterGroup(this, "/") {}
Engine::~Engine() = default;

void Engine::AddRoute(std::string_view method, std::string_view path, HandlersChain chain) {
    Node* n = NodeFor(method, path);
    if (n->handlers)
        throw std::logic_error("route registered twice: " + std::string(method) + " " + std::string(path));
    chains_.push_back(std::make_unique<HandlersChain>(std::move(chain)));
    routes_.push_back({std::string(method), std::string(path)});
    n->handlers = chains_.back().get();
    n->route = chains_.size() - 1;
}

void Engine::AllowBody(std::string_view method, std::string_view path, size_t bytes) {
    NodeFor(method, path)->body_limit = bytes;
}

Engine::Node* Engine::NodeFor(std::string_view method, std::string_view path) {
    auto& root = trees_[std::string(method)];
    if (!root) root = std::make_unique<Node>();
    Node* n = root.get();
    for (auto seg : Split(path)) {
        if (!seg.empty() && seg.front() == ':') {
            std::string name(seg.substr(1));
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
    if (i == segs.size()) return has(*n) ? n : nullptr;
    auto seg = segs[i];
    if (auto it = n->literal.find(seg); it != n->literal.end()) {
        if (auto* h = Walk(it->second.get(), segs, i + 1, params, has)) return h;
    }
    if (n->param && !seg.empty()) {
        params.emplace_back(n->param_name, std::string(seg));
        if (auto* h = Walk(n->param.get(), segs, i + 1, params, has)) return h;
        params.pop_back();
    }
    return nullptr;
}

}  // namespace

bool Engine::Match(std::string_view method, std::string_view path, RouteMatch& out) const {
    auto t = trees_.find(method);
    if (t == trees_.end() || path.empty() || path.front() != '/') return false;
    out.params.clear();
    auto* n = Walk(t->second.get(), Split(path), 0, out.params,
                   [](const Node& x) { return x.handlers != nullptr; });
    out.handlers = n ? n->handlers : nullptr;
    out.body_limit = n ? n->body_limit : 0;
    out.route = n ? n->route : 0;
    return out.handlers != nullptr;
}

size_t Engine::BodyLimit(std::string_view method, std::string_view path) const {
    auto t = trees_.find(method);
    if (t == trees_.end() || path.empty() || path.front() != '/') return 0;
    std::vector<std::pair<std::string, std::string>> params;
    // An allowance counts before its route's handler is registered too.
    auto* n = Walk(t->second.get(), Split(path), 0, params,
                   [](const Node& x) { return x.handlers != nullptr || x.body_limit != 0; });
    return n ? n->body_limit : 0;
}

void Engine::Serve(Request& req, Response& res) const {
    size_t route = metrics::HttpMetrics::kUnmatched;
    if (!metrics_) return Dispatch(req, res, route);
    // Recorded on the way out, also when an exception escapes (the server answers it with a 500).
    struct Record {
        const Engine& e;
        const Request& req;
        const Response& res;
        const size_t& route;
        const int exceptions = std::uncaught_exceptions();
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        ~Record() {
            const int status = std::uncaught_exceptions() > exceptions ? 500 : res.status;
            e.metrics_->Observe(route, req.method, status, std::chrono::steady_clock::now() - start);
        }
    } record{*this, req, res, route};
    Dispatch(req, res, route);
}

void Engine::Dispatch(Request& req, Response& res, size_t& route) const {
    Context c(req, res);
    RouteMatch m;
    if (Match(req.method, req.path, m)) {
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
        RouteMatch tsr;
        if (Match(req.method, alt, tsr)) {
            // Keep the path as the client encoded it.
            std::string raw_path = req.target.substr(0, req.target.find('?'));
            if (raw_path.size() > 1 && raw_path.back() == '/') {
                raw_path.pop_back();
            } else {
                raw_path += '/';
            }
            std::string location = raw_path;
            if (!req.raw_query.empty()) location += "?" + req.raw_query;
            res.status = req.method == "GET" ? 301 : 307;
            res.SetHeader("Location", location);
            if (req.method == "GET" || req.method == "HEAD") {
                res.SetHeader("Content-Type", "text/html; charset=utf-8");
                res.body = "<a href=\"" + util::HtmlEscape(location) + "\">" +
                           std::string(StatusText(res.status)) + "</a>.\n\n";
            }
            return;
        }
    }

    // Unmatched: the global middleware still run, then the plain 404.
    res.status = 404;
    c.SetChain(&handlers_);
    c.Next();
    if (!c.Written()) {
        res.status = 404;
        res.SetHeader("Content-Type", "text/plain");
        res.body = "404 page not found";
    }
}

}  // namespace pos::http
