#pragma once
// HTTP/1.1 engine over Boost.Beast. The only translation unit that includes Beast/Asio
// is server.cpp; everyone else sees Request/Response.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "http/message.hpp"

namespace pos::http {

struct ServerOptions {
    std::string address = "0.0.0.0";
    uint16_t port = 4000;     // 0 picks a free port (tests)
    unsigned io_threads = 0;  // 0: two per core
    std::chrono::seconds read_timeout{15};
    std::chrono::seconds write_timeout{15};
    std::chrono::seconds idle_timeout{60};  // between requests; before the first, read_timeout
    // Open connections at most; also held below three quarters of the process's descriptor limit.
    // At the cap a new connection takes the place of one on its I/O thread: a closing one, else
    // the oldest that has not yet sent a whole request, else the one idle longest between
    // requests; when every one is busy, the new one is closed.
    size_t max_connections = 10000;
    // Open connections from one peer address at most (0: no limit); further ones are closed as
    // soon as accepted. Trusted proxies are exempt.
    size_t max_connections_per_address = 0;
    // Peers ("10.0.0.5", "10.0.0.0/8", "fd00::/8") whose requests carry the client's address as
    // the last entry of X-Forwarded-For (Request::ClientAddress). Entries that do not parse are
    // ignored (the configuration refuses them first).
    std::vector<std::string> trusted_proxies;
    size_t body_limit = 1024 * 1024;  // bytes, unless body_limit_for gives a route its own
    // A route's own allowance (method, path without the query); 0 for the default. May be empty.
    std::function<size_t(std::string_view, std::string_view)> body_limit_for;
    // Fills the answer to a request the server refuses itself (status already set: 400, 413, 431),
    // given what was read of the request (its header fields so far). May be empty: the answer
    // then has no body.
    std::function<void(const Request&, Response&)> refusal;
};

class Server {
public:
    // Runs in a fiber on an I/O thread (see util/fiber.hpp); fills the response. Exceptions
    // escaping it are logged and answered 500.
    using Dispatch = std::function<void(Request&, Response&)>;
    // Requests for which this returns true run on the I/O thread without a fiber (cheap,
    // never-waiting routes such as /health). May be empty.
    using InlinePredicate = std::function<bool(const Request&)>;

    Server(ServerOptions options, Dispatch dispatch, InlinePredicate run_inline = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving on background threads. Fails when the port is taken.
    std::error_code Start();
    // The bound port (useful when options.port was 0).
    uint16_t Port() const;
    // Stops accepting, lets in-flight requests finish, closes idle connections.
    // Returns false when the deadline passed first (remaining connections are cut).
    bool Shutdown(std::chrono::milliseconds deadline);
    // True from the moment Shutdown begins.
    bool Draining() const;
    // Client connections open now (for metrics).
    size_t OpenConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pos::http
