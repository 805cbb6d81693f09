#pragma once
// Path router with groups and per-group middleware. `:name` matches one segment; a literal
// segment wins over a parameter at the same place.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.hpp"

namespace pos::metrics {
class HttpMetrics;
}

namespace pos::http {

class Engine;

class RouterGroup {
public:
    // A child group: its path is appended, its middleware run after this group's.
    RouterGroup Group(std::string_view path, std::vector<HandlerFunc> middleware = {}) const;
    void Use(HandlerFunc middleware) { handlers_.push_back(std::move(middleware)); }

    void Handle(std::string_view method, std::string_view path, HandlerFunc handler) const;
    void GET(std::string_view path, HandlerFunc h) const { Handle("GET", path, std::move(h)); }
    void POST(std::string_view path, HandlerFunc h) const { Handle("POST", path, std::move(h)); }
    void PUT(std::string_view path, HandlerFunc h) const { Handle("PUT", path, std::move(h)); }
    void DELETE(std::string_view path, HandlerFunc h) const { Handle("DELETE", path, std::move(h)); }

    const std::string& BasePath() const { return base_; }

protected:
    RouterGroup(Engine* engine, std::string base) : engine_(engine), base_(std::move(base)) {}
    Engine* engine_;
    std::string base_;
    HandlersChain handlers_;
};

// The contract the engine answers by, beside its routes.
struct ContractOptions {
    // For requests without an Api-Version header.
    ApiVersion default_version = ApiVersion::v2026_12_21;
    // Origins ("https://shop.example") whose browsers may call the API; empty: no CORS at all.
    std::vector<std::string> cors_allowed_origins;
};

struct RouteMatch {
    const HandlersChain* handlers = nullptr;
    size_t route = 0;  // index into Engine::Routes() when handlers is set
    std::vector<std::pair<std::string, std::string>> params;
    size_t body_limit = 0;  // the route's own allowance; 0: the server's default
};

class Engine : public RouterGroup {
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // Global middleware: also run for unmatched requests (404).
    using RouterGroup::Use;

    // Runs one request through version negotiation, CORS, routing, redirects and the chains.
    void Serve(Request& req, Response& res) const;
    // Completes the answer to a request the server refused before it was read whole (413, 431,
    // a malformed one): status already set, body and headers by the request's version.
    void Refused(const Request& req, Response& res) const;

    void SetContract(ContractOptions options) { contract_ = std::move(options); }
    const ContractOptions& Contract() const { return contract_; }

    // Matching only (tests and the trailing-slash check).
    bool Match(std::string_view method, std::string_view path, RouteMatch& out) const;

    // A request body of up to `bytes` for this route, whatever the server's default (an upload
    // route). The route may be registered before or after.
    void AllowBody(std::string_view method, std::string_view path, size_t bytes);
    // The allowance for a request's route; 0 when it has none of its own (or matches no route).
    size_t BodyLimit(std::string_view method, std::string_view path) const;

    // Every route in the order it was registered: its method and the pattern as written.
    struct Route {
        std::string method;
        std::string pattern;
    };
    const std::vector<Route>& Routes() const { return routes_; }
    // From now on every request served is counted there; set before serving starts.
    void SetMetrics(metrics::HttpMetrics* metrics) { metrics_ = metrics; }

private:
    friend class RouterGroup;
    struct Node;
    void AddRoute(std::string_view method, std::string_view path, HandlersChain chain);
    Node* NodeFor(std::string_view method, std::string_view path);
    // Serve without metrics; route is set when a route matched, kind when an answer named one.
    void Dispatch(Request& req, Response& res, size_t& route, std::optional<ErrorKind>& kind) const;
    void RouteRequest(Context& c, size_t& route) const;
    // Runs the global middleware for a request no route takes; the caller answers it after.
    void Unrouted(Context& c, int status) const;
    // The methods that have a route at this path, "GET, HEAD, PUT"; empty when none has.
    std::string AllowedMethods(std::string_view path) const;
    // The listed origin the request names, or empty.
    std::string_view CorsOrigin(const Request& req) const;

    std::map<std::string, std::unique_ptr<Node>, std::less<>> trees_;
    std::vector<std::unique_ptr<HandlersChain>> chains_;
    std::vector<Route> routes_;  // numbered like chains_
    metrics::HttpMetrics* metrics_ = nullptr;
    ContractOptions contract_;
};

}  // namespace pos::http
