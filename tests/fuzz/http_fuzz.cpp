// Raw bytes to a running server over loopback: the HTTP parser, body limits, target splitting,
// routing with path parameters, the global middleware, the authentication guard and a handler
// that binds the body and reads the query. Whatever arrives, the server answers with a well-formed
// status line or closes, and goes on accepting.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "constants/error_codes.hpp"
#include "contract/product_contract.hpp"
#include "handler/answer.hpp"
#include "http/auth_middleware.hpp"
#include "http/engine.hpp"
#include "http/legacy_body.hpp"
#include "http/middleware.hpp"
#include "http/server.hpp"
#include "logger/logger.hpp"

namespace {

using namespace pos;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "http_fuzz: %s\n", why.c_str());
    std::abort();
}

class NoAuth final : public handler::AuthService {
public:
    Result<contract::LoginResponse> Login(const Ctx&, const contract::LoginRequest&) override {
        return Fail("no");
    }
    Status Logout(const Ctx&, const std::string&) override { return Fail("no"); }
    Result<contract::LoginResponse> RefreshToken(const Ctx&, const std::string&) override {
        return Fail("no");
    }
    Result<contract::UserResponse> ValidateToken(const Ctx&, const std::string& token) override {
        if (token != "good") return Fail("invalid token");
        contract::UserResponse u;
        u.role = "admin";
        return u;
    }
};

constexpr handler::Op kHandle{"FuzzHandler", "Handle",  handler::Family::Envelope,
                              "900",         "request", "fuzz request failed"};

void Handle(http::Context& c) {
    handler::Answer a(c, kHandle);
    if (!c.Param("id").empty() && !a.PathID("id", "Invalid ID")) return;
    auto req = a.Bind<contract::CreateProductRequest>();
    if (!req) return;
    (void)c.Query("page");
    a.Done(json::RawOf(*req));
}

struct Running {
    NoAuth auth;
    http::AuthMiddleware guard{auth};
    http::Engine engine;
    std::unique_ptr<http::Server> server;

    Running() {
        logger::Setup("panic", "json");
        engine.Use(http::middleware::JsonAPI);
        engine.Use(http::middleware::CorrelationID);
        engine.Use(http::middleware::Recover);
        engine.Use(http::middleware::HTTPStatLogger);
        engine.Use(http::middleware::DatabaseUnavailable);
        engine.Use(http::middleware::PopulateContext);
        auto v1 = engine.Group("/api/v1");
        v1.POST("/open", Handle);
        v1.PUT("/open/:id", Handle);
        auto guarded =
            v1.Group("/guarded", {guard.RequireAuthFunc(), http::AuthMiddleware::RequireAdminOrManager()});
        guarded.GET("/:id", Handle);
        guarded.POST("/:id/items", Handle);
        engine.AllowBody("POST", "/api/v1/upload", 4096);
        http::ServerOptions o;
        o.address = "127.0.0.1";
        o.port = 0;
        o.io_threads = 1;
        o.read_timeout = std::chrono::seconds(2);
        o.body_limit = 1024;
        o.body_limit_for = [this](std::string_view m, std::string_view p) { return engine.BodyLimit(m, p); };
        o.refusal = [](const http::Request&, http::Response& res) {
            if (res.status == 413)
                res.body = http::EnvelopeFailure(constants::kCodeBodyTooLarge, "request", "too large");
        };
        server = std::make_unique<http::Server>(
            o, [this](http::Request& q, http::Response& s) { engine.Serve(q, s); });
        if (server->Start()) Die("the server did not start");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Running running;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(running.server->Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused or failed connect is retried for a while: on a machine busy with other loopback
    // traffic one can fail for want of a local port; a server that stopped accepting fails all.
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        const int err = errno;
        if (fd >= 0) ::close(fd);
        if (attempt == 100) Die(std::string("cannot connect: ") + std::strerror(err));
        ::usleep(20 * 1000);
    }
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    for (size_t sent = 0; sent < size;) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early (a refusal), which is fine
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // Whatever came back begins as a response does.
    if (!reply.empty() && !std::string_view(reply).starts_with("HTTP/1.1 "))
        Die("not a response: " + reply.substr(0, 200));
    return 0;
}
