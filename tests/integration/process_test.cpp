// The server binary as operators run it: start-up failures, the fixed port, signals.
#include "support/process.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "support/test_env.hpp"

using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// Port 4000 in a network of this test's own, so it runs beside a server on the machine's.
[[maybe_unused]] const bool kOwnNetwork = EnterPrivateNetwork();

// An empty result makes SetUp skip the test.
std::string ServerBin() { return Env("POS_TEST_SERVER_BIN"); }

// Tests that look for info lines keep the default level; those that pass "warn" either expect such
// lines to be absent or don't need them.
std::string Yaml(const pos::config::Database& db, const std::string& log_level = "info",
                 const std::string& secret = "process-test-secret") {
    return ServerYaml(db, {.log_level = log_level, .secret = secret});
}

int Connect(uint16_t port) { return ConnectLoopback(port); }

// Reads until the peer closes the connection, so it blocks for as long as the server keeps it
// open. A read error ends the loop too and returns what had arrived.
std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    // Signed, because read reports an error as -1; an unsigned count would keep the loop running.
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Holds the turn on port 4000 from SetUp to TearDown, so each test body has the port to itself.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips before the turn is taken, so turn_ stays empty and TearDown has nothing to
        // release.
        if (ServerBin().empty()) GTEST_SKIP() << kSkipMarker << "POS_TEST_SERVER_BIN not set";
        // Test runs of other checkouts on this machine take turns on the fixed port.
        turn_.emplace();
        ASSERT_TRUE(turn_->LockOpened());
        // Looked at only once the turn is held: before that, another run's server could rightly be
        // on the port. A failure here keeps the test body from running.
        ASSERT_TRUE(turn_->PortFree()) << "something else listens on port 4000";
    }
    // The body's locals, the server among them, are destroyed before this runs, so the turn is
    // given up last.
    void TearDown() override { turn_.reset(); }
    std::optional<Port4000Turn> turn_;
};

}  // namespace

TEST_F(ProcessTest, ServesOnPort4000AndDrainsInFlightRequestOnSigterm) {
    FreshDatabase db;
    auto dir = MakeConfigDir("local", Yaml(db.Config()));
    ChildProcess server(ServerBin(), dir, {"ENV_MODE=local"});
    ASSERT_TRUE(server.WaitForOutput("Server starting on port 4000", 20s)) << server.Stderr();
    // The start-up line may come before the socket accepts, so the port is polled for up to 100 x
    // 50 ms = 5 s. Running out of time is not an error here; the first request then fails.
    for (int i = 0; i < 100 && !PortOpen(4000); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(PortOpen(8080));
    HttpClient client("http://127.0.0.1:4000");
    EXPECT_EQ(client.Get("/health").body, R"({"status":"Healthy!!"})");
    EXPECT_NE(server.Stdout().find("Successfully connected to PostgreSQL database"), std::string::npos);
    // An info line, visible because Yaml was called with its default level.
    EXPECT_NE(server.Stdout().find("\"msg\":\"helloworld\""), std::string::npos);

    // A request whose body is still arriving when the signal comes.
    int fd = Connect(4000);
    ASSERT_GE(fd, 0);
    // Announces 10 body bytes but carries 5, so the request stays unfinished until the rest is
    // written after the signal.
    std::string head = "POST /api/v1/nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n12345";
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    std::this_thread::sleep_for(500ms);  // let the server take the headers in
    server.Signal(SIGTERM);
    // Waiting for this line makes sure the first signal has been handled before the second one is
    // sent.
    ASSERT_TRUE(server.WaitForOutput("Shutting down server...", 5s));
    server.Signal(SIGTERM);  // a second signal changes nothing
    std::this_thread::sleep_for(300ms);
    // Completes the 10 announced bytes, which gets an answer only if the server kept the
    // connection open while shutting down.
    ASSERT_EQ(::write(fd, "67890", 5), 5);
    // Returns once the server has closed the connection, so the reply is complete.
    std::string reply = ReadAll(fd);
    ::close(fd);
    // Searching backwards from position 0 makes this a test for the start of the reply.
    EXPECT_EQ(reply.rfind("HTTP/1.1 404", 0), 0u) << reply;
    EXPECT_NE(reply.find("404 page not found"), std::string::npos);

    auto status = server.Wait(35s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << server.Stderr();
    EXPECT_NE(server.Stderr().find("Server exited gracefully"), std::string::npos);
}

TEST_F(ProcessTest, EveryRequestLineIsWrittenWholeBeforeAStopOnSigterm) {
    FreshDatabase db;
    auto dir = MakeConfigDir("local", Yaml(db.Config()));
    ChildProcess server(ServerBin(), dir, {"ENV_MODE=local"});
    ASSERT_TRUE(server.WaitForOutput("Server starting on port 4000", 20s)) << server.Stderr();
    for (int i = 0; i < 100 && !PortOpen(4000); ++i) std::this_thread::sleep_for(50ms);
    constexpr int kRequests = 300;
    {
        HttpClient client("http://127.0.0.1:4000");
        // The debug-id header comes back as CorrelationID in the log, which numbers the lines
        // req-0 to req-299.
        for (int i = 0; i < kRequests; ++i)
            ASSERT_EQ(client.Get("/api/v1/nowhere", {{"debug-id", fmt::format("req-{}", i)}}).status, 404);
    }
    server.Signal(SIGTERM);  // at once: the last lines are still in the server's buffers
    auto status = server.Wait(35s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << server.Stderr();

    int next = 0;
    const std::string out = server.Stdout();
    // Takes only text that ends in a newline. A cut-off last line is therefore not parsed, but it
    // shows in the final count.
    for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (out[start] != '{') continue;  // the plain start-up line
        // A line torn or mixed with another fails to parse and is reported with its text.
        auto line = pos::Json::parse(out.substr(start, nl - start), nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << out.substr(start, nl - start);
        if (!line.contains("msg") || line["msg"].get<std::string>().rfind("CompletedHTTPRequest", 0) != 0)
            continue;
        // One client, one connection: the lines come in request order.
        EXPECT_EQ(line["CorrelationID"], fmt::format("req-{}", next));
        // Goes up by one whatever the line held, so a lost req-5 shows as req-6 compared with
        // req-5 and shifts all that follow.
        ++next;
    }
    // Catches lines lost at the end, which the comparison in the loop can't notice.
    EXPECT_EQ(next, kRequests);
}

TEST_F(ProcessTest, SigintStopsAServerStartedWithSigintIgnored) {
    FreshDatabase db;
    auto dir = MakeConfigDir("local", Yaml(db.Config(), "warn"));
    // An ignored signal stays ignored across exec, so SIGINT ends this server only if it installs
    // a handler of its own.
    ChildProcess server(ServerBin(), dir, {"ENV_MODE=local"}, true);
    // Found even at level "warn", since this line is plain text and not one of the JSON log lines.
    ASSERT_TRUE(server.WaitForOutput("Server starting on port 4000", 20s)) << server.Stderr();
    for (int i = 0; i < 100 && !PortOpen(4000); ++i) std::this_thread::sleep_for(50ms);
    server.Signal(SIGINT);
    auto status = server.Wait(35s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_NE(server.Stderr().find("Server exited gracefully"), std::string::npos) << server.Stderr();
}

TEST_F(ProcessTest, TakenPortIsFatal) {
    FreshDatabase db;
    int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    // Address reuse lets the bind succeed while closed connections of an earlier server on this
    // port still linger.
    int one = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(4000);
    // Holding all IPv4 addresses makes the server's bind clash whichever of them it asks for.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(blocker, 4), 0);
    auto dir = MakeConfigDir("development", Yaml(db.Config(), "warn"));
    ChildProcess server(ServerBin(), dir, {"ENV_MODE=staging"});  // falls back to development
    // The blocker must stay open until the server has exited, or the server could still get the
    // port.
    auto status = server.Wait(20s);
    ::close(blocker);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(server.Stderr().find("Failed to start server"), std::string::npos) << server.Stderr();
    EXPECT_EQ(server.Stdout().find("helloworld"), std::string::npos);  // warn hides info lines
}

TEST_F(ProcessTest, MetricsListenOnTheirOwnAddressAndATakenOneIsFatal) {
    FreshDatabase db;
    // A port of our own, held by a listening socket for the second run.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind. getsockname then writes
    // the real number back into addr, which the second bind uses again.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
    const uint16_t port = ntohs(addr.sin_port);
    const std::string yaml =
        Yaml(db.Config(), "warn") + fmt::format("metrics:\n  listen-address: 127.0.0.1:{}\n", port);
    {
        ::close(holder);
        // The holder was closed just before, so the first run finds the port free.
        ChildProcess server(ServerBin(), MakeConfigDir("local", yaml), {"ENV_MODE=local"});
        ASSERT_TRUE(server.WaitForOutput(fmt::format("Metrics on 127.0.0.1:{}/metrics", port), 20s))
            << server.Stderr();
        HttpClient scraper(fmt::format("http://127.0.0.1:{}", port));
        auto res = scraper.Get("/metrics");
        EXPECT_EQ(res.status, 200);
        // The leading newline matches a sample at the start of a line, not a mention of the name
        // in a HELP or TYPE comment.
        EXPECT_NE(res.body.find("\npos_build_info{"), std::string::npos) << res.body;
        // The main port must not serve the metrics once they have their own address.
        EXPECT_EQ(HttpClient("http://127.0.0.1:4000").Get("/metrics").status, 404);
        server.Signal(SIGTERM);
        auto status = server.Wait(35s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << server.Stderr();
    }
    // The first server is gone with its block, so the same address can be taken again, this time
    // before the second one starts. Address reuse allows for connections left over from the
    // scrape.
    holder = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    ChildProcess server(ServerBin(), MakeConfigDir("local", yaml), {"ENV_MODE=local"});
    auto status = server.Wait(20s);
    ::close(holder);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(
        server.Stderr().find(fmt::format("Failed to start metrics listener: listen tcp 127.0.0.1:{}", port)),
        std::string::npos)
        << server.Stderr();
}
