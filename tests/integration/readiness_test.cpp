// GET /ready: 200 only while the database answers and the server is not stopping.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "handler/readiness_handler.hpp"
#include "http/engine.hpp"
#include "support/test_env.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// A port that takes connections into its backlog and never says a word: a database host that
// hangs rather than refuses.
struct SilentPort {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    // The members are initialised before this body runs, so fd is already an open socket when bind
    // uses it.
    SilentPort() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The zeroed sin_port makes bind choose a free port, which getsockname reads back below.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd); }
};

// A port nobody listens on: connecting is refused at once.
uint16_t ClosedPort() {
    SilentPort p;
    return p.port;  // closed again when p goes
}

// The driver's five-second connect_timeout is longer than the two seconds the test allows, so a
// hanging host passes only if the handler's own limit ends the wait.
std::string Dsn(uint16_t port) {
    return fmt::format(
        "host=127.0.0.1 port={} dbname=pos user=pos password=pos sslmode=disable connect_timeout=5", port);
}

// Runs the handler through a real engine but without a socket: the route is registered, one
// request is served in place, and res holds the answer when Serve returns.
http::Response Get(const handler::ReadinessHandler& h, const std::string& path = "/ready") {
    http::Engine engine;
    engine.GET("/ready", [&h](http::Context& c) { h.Ready(c); });
    http::Request req;
    req.method = "GET";
    req.target = req.path = path;
    http::Response res;
    engine.Serve(req, res);
    return res;
}

}  // namespace

TEST(Readiness, AnswersFromTheDatabaseAndTheDrainingFlag) {
    FreshDatabase db;
    // Declared before the pools so that it is destroyed after them and its port stays open for as
    // long as the hanging pool exists.
    SilentPort silent;
    db::Pool refused(Dsn(ClosedPort()), {});
    db::Pool hanging(Dsn(silent.port), {});
    struct Case {
        const char* name;
        db::Pool& pool;
        bool draining;
        int status;
        const char* body;
    } cases[] = {
        {"database up", db.Pool(), false, 200, R"({"status":"Ready"})"},
        {"draining", db.Pool(), true, 503, R"({"status":"Not ready","reason":"shutting down"})"},
        {"connection refused", refused, false, 503,
         R"({"status":"Not ready","reason":"database unreachable"})"},
        {"database hangs", hanging, false, 503, R"({"status":"Not ready","reason":"database unreachable"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before h, whose callback refers to it. The flag is read through the callback
        // when the probe asks, not copied into the handler.
        std::atomic<bool> draining{c.draining};
        handler::ReadinessHandler h(
            c.pool, [&] { return draining.load(); }, 300ms);
        auto start = std::chrono::steady_clock::now();
        auto res = Get(h);
        // Two seconds leaves slack over the 300 ms limit yet stays below the five-second
        // connect_timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the probe keeps to its own limit";
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.body, c.body);
    }
}

TEST(Readiness, ServedNextToAnUnchangedHealth) {
    // No extra routes are passed, so /ready and /health here are the ones the server registers
    // itself.
    TestServer server({}, "error");
    auto client = server.Client();
    auto ready = client->Get("/ready");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, R"({"status":"Ready"})");
    EXPECT_EQ(ready.Header("Content-Type"), "application/json");
    auto health = client->Get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, R"({"status":"Healthy!!"})");
}
