#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/server.hpp"

namespace pos::http {
namespace {

using namespace std::chrono_literals;

// Minimal blocking client over POSIX sockets so the tests do not share code with the server.
class Client {
public:
    Client() = default;
    explicit Client(uint16_t port, const char* source = nullptr) { Connect(port, source); }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Returns 0 on success or errno. `source`: the local address to connect from (127.0.0.0/8 is
    // all loopback), so that one test can be several clients.
    int Connect(uint16_t port, const char* source = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (source) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return errno;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{5, 0};  // a hung server fails the test instead of hanging it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return errno;
        return 0;
    }

    void Send(std::string_view data) {
        // send may accept just part of the data, so the loop drops what was taken and sends the
        // rest. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
        // SIGPIPE that would kill the test process. A failed ASSERT leaves this function but not
        // the calling test.
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << "send failed: " << errno;
            data.remove_prefix(static_cast<size_t>(n));
        }
    }

    struct Reply {
        int status = 0;
        std::string head;  // status line and headers
        std::string body;
        // This is a plain, case-sensitive substring search. Ending the argument with \r\n also
        // pins the end of the value, so "Content-Length: 9\r\n" does not match a length of 90.
        bool HasHeader(std::string_view line) const { return head.find(line) != std::string::npos; }
    };

    // Reads one response delimited by Content-Length (or by EOF when absent).
    std::optional<Reply> Read() {
        // Bytes received beyond one response stay in pending_ for the next call, which is how
        // pipelined replies are read one by one. The result is empty if the connection ends, fails
        // or stays silent for the five-second receive timeout before a response is complete.
        size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return std::nullopt;
        Reply r;
        // Keeping two of the four delimiter bytes leaves the last header with its line ending, so
        // HasHeader can match it like the others. The erase then drops the blank line too.
        r.head = pending_.substr(0, end + 2);
        pending_.erase(0, end + 4);
        // "HTTP/1.1 " is nine characters, so the three status digits start at index 9.
        r.status = std::stoi(r.head.substr(9, 3));
        auto cl = r.head.find("Content-Length: ");
        if (cl == std::string::npos) {
            while (Fill()) {
            }
            r.body = std::move(pending_);
            pending_.clear();
            return r;
        }
        // "Content-Length: " is 16 characters long, and stoul stops at the carriage return after
        // the digits.
        size_t len = std::stoul(r.head.substr(cl + 16));
        while (pending_.size() < len)
            if (!Fill()) return std::nullopt;
        r.body = pending_.substr(0, len);
        pending_.erase(0, len);
        return r;
    }

    // True when the peer closed the connection (EOF or reset) with nothing more to read.
    bool ClosedByPeer() {
        char c;
        // This reads the socket and not pending_, so expected replies must have been read first.
        // It blocks until the peer acts: a received byte gives false, and so does the receive
        // timeout, so a connection left open fails the check after five seconds.
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    // Appends whatever one recv delivers, up to 4096 bytes. End of stream, an error and the
    // receive timeout all give false, and callers do not tell them apart.
    bool Fill() {
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string pending_;
};

ServerOptions TestOptions() {
    ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so tests do not clash. The number is known once
    // Start has succeeded and is read through Port().
    o.port = 0;
    o.io_threads = 2;
    return o;
}

void Echo(Request& req, Response& res) {
    res.SetHeader("Content-Type", "text/plain");
    // The separators are written even when the body is empty, so a bodiless GET of /x gives "GET
    // /x " with a trailing space.
    res.body = req.method + " " + req.path + " " + req.body;
}

TEST(HttpServer, RoundTripFillsRequestAndWritesResponse) {
    // The handler fills seen on a server thread while the test reads it on its own, so both sides
    // take this lock.
    std::mutex mu;
    Request seen;
    Server server(TestOptions(), [&](Request& req, Response& res) {
        {
            std::lock_guard lock(mu);
            seen = req;
        }
        res.status = 201;
        res.SetHeader("Content-Type", "text/plain");
        res.SetHeader("X-Reply", "yes");
        res.body = "got:" + req.body;
    });
    // Start returns a std::error_code, which converts to true on failure, so ASSERT_FALSE means
    // that the server started.
    ASSERT_FALSE(server.Start());
    ASSERT_NE(server.Port(), 0);

    Client c(server.Port());
    c.Send(
        "POST /orders/a%20b/%C3%A9?q=a%20b&x=1 HTTP/1.1\r\nHost: t\r\nX-Tenant-Id: Acme\r\n"
        "Content-Length: 5\r\n\r\nhello");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(r->body, "got:hello");
    EXPECT_TRUE(r->HasHeader("Content-Type: text/plain\r\n"));
    EXPECT_TRUE(r->HasHeader("X-Reply: yes\r\n"));
    // "got:hello" is nine bytes. The handler sets no length, so the server has to work it out from
    // the body.
    EXPECT_TRUE(r->HasHeader("Content-Length: 9\r\n"));
    EXPECT_FALSE(r->HasHeader("Server:"));

    std::lock_guard lock(mu);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/orders/a%20b/%C3%A9?q=a%20b&x=1");
    // The path is percent-decoded and cut at the question mark: %20 becomes a space and %C3%A9 the
    // two UTF-8 bytes of one letter. The target and the raw query stay exactly as sent.
    EXPECT_EQ(seen.path, "/orders/a b/\xC3\xA9");
    EXPECT_EQ(seen.raw_query, "q=a%20b&x=1");
    EXPECT_EQ(seen.Header("x-tenant-id"), "Acme");
    ASSERT_EQ(seen.headers.size(), 3u);
    EXPECT_EQ(seen.headers[1].first, "X-Tenant-Id");  // names as sent
    EXPECT_EQ(seen.body, "hello");
    // No Shutdown: the destructor must clean up an open connection by itself.
}

TEST(HttpServer, KeepAliveServesSeveralRequestsOnOneConnection) {
    // The predicate passed as third argument is true for /health and false for /a and /b, so
    // replies are checked on both sides of it.
    Server server(
        TestOptions(), [](Request& req, Response& res) { res.body = req.path; },
        [](const Request& req) { return req.path == "/health"; });
    ASSERT_FALSE(server.Start());

    Client c(server.Port());
    c.Send("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
    auto first = c.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "/health");
    EXPECT_FALSE(first->HasHeader("Connection: close"));
    EXPECT_FALSE(first->HasHeader("Content-Type"));  // handler set none

    // Pipelined: the second request is already buffered when the first finishes.
    c.Send("GET /a HTTP/1.1\r\nHost: t\r\n\r\nGET /b HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    auto a = c.Read();
    auto b = c.Read();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->body, "/a");
    EXPECT_EQ(b->body, "/b");
    EXPECT_TRUE(b->HasHeader("Connection: close\r\n"));
    EXPECT_TRUE(c.ClosedByPeer());
    EXPECT_TRUE(server.Shutdown(2s));
}

TEST(HttpServer, StartFailsWhenPortIsTaken) {
    Server first(TestOptions(), Echo);
    ASSERT_FALSE(first.Start());

    ServerOptions o = TestOptions();
    o.port = first.Port();
    Server second(o, Echo);
    // The first server still listens on this port, so the bind must fail and the error must come
    // back from Start.
    std::error_code ec = second.Start();
    EXPECT_EQ(ec, std::errc::address_in_use);
    EXPECT_TRUE(second.Shutdown(1s));  // nothing was started

    Client c(first.Port());  // the first server is unaffected
    c.Send("GET /x HTTP/1.1\r\nHost: t\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "GET /x ");
}

// A server whose /slow handler signals that it has begun and then stays busy for 300 ms. A promise
// can be fulfilled once, so an instance can take a single /slow request. The promise is declared
// before the server, so it is destroyed after it and outlives the handler that uses it.
struct SlowServer {
    std::promise<void> entered;
    Server server{TestOptions(), [this](Request& req, Response& res) {
                      if (req.path == "/slow") {
                          entered.set_value();
                          std::this_thread::sleep_for(300ms);
                      }
                      res.body = "done:" + req.path;
                  }};
};

TEST(HttpServer, ShutdownLetsInFlightRequestFinish) {
    SlowServer s;
    ASSERT_FALSE(s.server.Start());
    Client slow(s.server.Port());
    slow.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    // Waiting for the handler to begin guarantees that Shutdown meets a request in progress and
    // not one still on its way.
    s.entered.get_future().wait();

    // Shutdown waits for the slow request, so it runs on another thread while this one reads the
    // reply.
    auto done = std::async(std::launch::async, [&] { return s.server.Shutdown(5s); });
    auto r = slow.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "done:/slow");
    EXPECT_TRUE(r->HasHeader("Connection: close\r\n"));  // not kept alive while draining
    EXPECT_TRUE(slow.ClosedByPeer());
    EXPECT_TRUE(done.get());
}

TEST(HttpServer, ShutdownClosesIdleConnectionsAndRefusesNewOnes) {
    SlowServer s;
    ASSERT_FALSE(s.server.Start());
    uint16_t port = s.server.Port();
    Client idle(port);
    idle.Send("GET /fast HTTP/1.1\r\nHost: t\r\n\r\n");
    // Once its reply has been read, this connection is kept alive with no request on it, which
    // makes it the idle one.
    ASSERT_TRUE(idle.Read());
    Client slow(port);
    slow.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    s.entered.get_future().wait();

    auto done = std::async(std::launch::async, [&] { return s.server.Shutdown(5s); });
    // Idle connections are closed after the listener, so once this one sees EOF new connects must fail.
    EXPECT_TRUE(idle.ClosedByPeer());
    Client late;
    EXPECT_EQ(late.Connect(port), ECONNREFUSED);
    auto r = slow.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "done:/slow");
    EXPECT_TRUE(done.get());
}

TEST(HttpServer, ShutdownReportsMissedDeadline) {
    SlowServer s;
    ASSERT_FALSE(s.server.Start());
    Client slow(s.server.Port());
    slow.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    s.entered.get_future().wait();
    // The 20 ms deadline runs out well inside the handler's 300 ms sleep, so Shutdown has to
    // report false and cut the connection.
    EXPECT_FALSE(s.server.Shutdown(20ms));
    EXPECT_TRUE(slow.ClosedByPeer());  // cut without a response
}

TEST(HttpServer, MalformedRequestGets400AndClose) {
    Server server(TestOptions(), Echo);
    ASSERT_FALSE(server.Start());
    Client c(server.Port());
    // The request line and Host are valid, and the third line has no colon, so that header alone
    // causes the 400. The empty body shows that Echo did not answer.
    c.Send("GET /ok HTTP/1.1\r\nHost: t\r\nBad Header Line\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_TRUE(r->body.empty());
    EXPECT_TRUE(r->HasHeader("Connection: close\r\n"));
    EXPECT_TRUE(c.ClosedByPeer());
}

TEST(HttpServer, OversizedBodyGets413) {
    ServerOptions o = TestOptions();
    o.body_limit = 8;
    Server server(o, Echo);
    ASSERT_FALSE(server.Start());
    Client c(server.Port());
    // Nine bytes against a limit of eight is the smallest excess.
    c.Send("POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: 9\r\n\r\n123456789");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_TRUE(c.ClosedByPeer());
}

// The limit is the route's: one route may take more than the default, and a body sent in chunks
// is held to the same limit as one with a length.
TEST(HttpServer, BodyLimitIsPerRouteAndRefusalsCarryTheGivenBody) {
    ServerOptions o = TestOptions();
    o.body_limit = 8;
    o.body_limit_for = [](std::string_view method, std::string_view path) -> size_t {
        return method == "POST" && path == "/upload" ? 16 : 0;
    };
    o.refusal = [](const Request&, Response& res) { res.body = "refused " + std::to_string(res.status); };
    Server server(o, Echo);
    ASSERT_FALSE(server.Start());
    struct Case {
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        {"POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: 8\r\n\r\n12345678", 200, "POST /x 12345678"},
        {"POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: 9\r\n\r\n123456789", 413, "refused 413"},
        {"POST /upload?a=1 HTTP/1.1\r\nHost: t\r\nContent-Length: 16\r\n\r\n0123456789abcdef", 200,
         "POST /upload 0123456789abcdef"},
        {"POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 17\r\n\r\n0123456789abcdefg", 413,
         "refused 413"},
        {"PUT /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 9\r\n\r\n123456789", 413, "refused 413"},
        {"POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: "
         "chunked\r\n\r\n5\r\n12345\r\n4\r\n6789\r\n0\r\n\r\n",
         413, "refused 413"},
        {"POST /upload HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: "
         "chunked\r\n\r\n5\r\n12345\r\n4\r\n6789\r\n0\r\n\r\n",
         200, "POST /upload 123456789"},
        {"GET /ok HTTP/1.1\r\nHost: t\r\nBad Header Line\r\n\r\n", 400, "refused 400"},
    };
    for (const auto& c : cases) {
        Client client(server.Port());
        client.Send(c.request);
        auto r = client.Read();
        ASSERT_TRUE(r) << c.request;
        EXPECT_EQ(r->status, c.status) << c.request;
        EXPECT_EQ(r->body, c.body) << c.request;
    }
}

// At the cap a new connection is served in the place of another: first those that never sent a
// whole request, oldest first, then the one idle longest since its last answer. One that never
// sends a request is closed at the read timeout, long before the idle timeout.
TEST(HttpServer, AtTheCapNewConnectionsTakeThePlaceOfThoseIdleLongest) {
    ServerOptions o = TestOptions();
    o.io_threads = 1;  // every connection on one loop, so the order is exact
    o.max_connections = 4;
    o.read_timeout = 1s;
    o.idle_timeout = 60s;
    Server server(o, Echo);
    ASSERT_FALSE(server.Start());
    auto get = [](Client& c, const char* path) {
        c.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: t\r\n\r\n");
        auto r = c.Read();
        return r ? r->body : std::string("(no answer)");
    };
    Client served(server.Port());
    EXPECT_EQ(get(served, "/a"), "GET /a ");
    std::vector<std::unique_ptr<Client>> silent, fresh;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<Client>(server.Port()));
        std::this_thread::sleep_for(30ms);
    }
    for (int i = 0; i < 3; ++i) {
        fresh.push_back(std::make_unique<Client>(server.Port()));
        EXPECT_EQ(get(*fresh.back(), "/new"), "GET /new ") << i;
        EXPECT_TRUE(silent[i]->ClosedByPeer()) << i;
    }
    EXPECT_EQ(get(served, "/b"), "GET /b ");  // kept while silent ones were left
    Client last(server.Port());
    EXPECT_EQ(get(last, "/last"), "GET /last ");
    EXPECT_TRUE(fresh[0]->ClosedByPeer());  // idle since its answer, longer than the others
    EXPECT_EQ(get(served, "/c"), "GET /c ");

    Client quiet(server.Port());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(quiet.ClosedByPeer());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// A client holding 10,000 silent sockets (the caps lowered to keep it cheap) does not keep
// another address from being served, nor cost a client that was already served its connection:
// at the global cap the silent ones give way, under the per-address cap most are never held.
TEST(HttpServer, TenThousandSilentSocketsFromOneAddressDoNotLockOthersOut) {
    rlimit nofile{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &nofile), 0);
    if (nofile.rlim_cur < 12000 && nofile.rlim_max >= 12000) {
        nofile.rlim_cur = std::min<rlim_t>(nofile.rlim_max, 24000);
        setrlimit(RLIMIT_NOFILE, &nofile);
    }
    if (nofile.rlim_cur < 12000) GTEST_SKIP() << "needs 12000 descriptors";
    struct Case {
        const char* name;
        size_t max_connections, per_address, held_at_most;
    } cases[] = {{"global cap only", 200, 0, 200}, {"per-address cap", 1000, 50, 52}};
    for (const auto& c : cases) {
        ServerOptions o = TestOptions();
        o.max_connections = c.max_connections;
        o.max_connections_per_address = c.per_address;
        o.read_timeout = 30s;  // longer than the test: only eviction frees places
        Server server(o, Echo);
        ASSERT_FALSE(server.Start());
        Client regular(server.Port(), "127.0.0.2");
        regular.Send("GET /before HTTP/1.1\r\nHost: t\r\n\r\n");
        ASSERT_TRUE(regular.Read()) << c.name;

        std::vector<std::unique_ptr<Client>> flood;
        flood.reserve(10000);
        for (int i = 0; i < 10000; ++i) flood.push_back(std::make_unique<Client>(server.Port(), "127.0.0.1"));
        std::this_thread::sleep_for(200ms);
        EXPECT_LE(server.OpenConnections(), c.held_at_most) << c.name;

        Client other(server.Port(), "127.0.0.2");
        other.Send("GET /other HTTP/1.1\r\nHost: t\r\n\r\n");
        auto r = other.Read();
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->body, "GET /other ") << c.name;
        regular.Send("GET /after HTTP/1.1\r\nHost: t\r\n\r\n");
        auto again = regular.Read();
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(again->body, "GET /after ") << c.name;
        std::printf("%s: 10000 silent sockets, %zu held by the server, others served\n", c.name,
                    server.OpenConnections());
        flood.clear();
        server.Shutdown(1s);
    }
}

// A trusted proxy is exempt from the per-address cap and names the client in X-Forwarded-For
// (its last entry); anyone else is its own peer address, whatever it sends.
TEST(HttpServer, ClientAddressAndTrustedProxies) {
    ServerOptions o = TestOptions();
    o.max_connections_per_address = 2;
    o.trusted_proxies = {"127.0.0.3", "10.0.0.0/8"};
    Server server(o, [](Request& req, Response& res) { res.body = std::string(req.ClientAddress()); });
    ASSERT_FALSE(server.Start());
    struct Case {
        const char* from;
        std::string headers;
        const char* client;
    } cases[] = {
        {"127.0.0.2", "", "127.0.0.2"},
        {"127.0.0.2", "X-Forwarded-For: 1.2.3.4\r\n", "127.0.0.2"},
        {"127.0.0.3", "", "127.0.0.3"},
        {"127.0.0.3", "X-Forwarded-For: 1.2.3.4, 5.6.7.8\r\n", "5.6.7.8"},
        {"127.0.0.3", "X-Forwarded-For: 1.1.1.1\r\nx-forwarded-for: 2001:db8::1 \r\n", "2001:db8::1"},
        {"127.0.0.3", "X-Forwarded-For: 9.9.9.9, not-an-address\r\n", "127.0.0.3"},
        {"127.0.0.3", "X-Forwarded-For: 9.9.9.9:443\r\n", "127.0.0.3"},
    };
    for (const auto& c : cases) {
        Client client(server.Port(), c.from);
        client.Send("GET / HTTP/1.1\r\nHost: t\r\n" + c.headers + "\r\n");
        auto r = client.Read();
        ASSERT_TRUE(r) << c.from << " " << c.headers;
        EXPECT_EQ(r->body, c.client) << c.from << " " << c.headers;
    }

    // Two connections per address; the third from the same one is closed unread, the proxy's are not.
    std::this_thread::sleep_for(50ms);  // the connections above are closed on the server's side too
    std::vector<std::unique_ptr<Client>> plain, proxied;
    for (int i = 0; i < 2; ++i) plain.push_back(std::make_unique<Client>(server.Port(), "127.0.0.2"));
    std::this_thread::sleep_for(50ms);
    Client third(server.Port(), "127.0.0.2");
    EXPECT_TRUE(third.ClosedByPeer());
    for (int i = 0; i < 6; ++i) proxied.push_back(std::make_unique<Client>(server.Port(), "127.0.0.3"));
    for (auto& p : proxied) {
        p->Send("GET / HTTP/1.1\r\nHost: t\r\nX-Forwarded-For: 192.0.2.7\r\n\r\n");
        auto r = p->Read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "192.0.2.7");
    }
    plain.clear();
    std::this_thread::sleep_for(50ms);  // their places are given back
    Client later(server.Port(), "127.0.0.2");
    later.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_TRUE(later.Read());
}

// Large bodies are handled a few at a time, the rest once a slot frees; small ones are not held up.
TEST(HttpServer, LargeRequestsAreHandledAFewAtATime) {
    // running counts the large requests inside the handler right now, and most keeps the highest
    // value it has reached.
    std::atomic<int> running{0}, most{0};
    ServerOptions o = TestOptions();
    o.io_threads = 4;
    Server server(o, [&](Request& req, Response& res) {
        if (req.body.size() > 1000) {
            int now = ++running;
            // Raises most to now without losing a higher value from another thread. A failed
            // exchange reloads m, so the loop ends once the stored maximum is at least now.
            for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
            }
            std::this_thread::sleep_for(100ms);
            --running;
        }
        res.body = std::to_string(req.body.size());
    });
    ASSERT_FALSE(server.Start());
    const std::string body(300 * 1024, 'x');
    // These futures come from std::async, so their destructors wait for the tasks. They are
    // declared after server and body and so go first, which keeps both alive for the tasks even if
    // an assertion returns early.
    std::vector<std::future<std::optional<Client::Reply>>> large;
    for (int i = 0; i < 10; ++i) {
        large.push_back(std::async(std::launch::async, [&] {
            Client c(server.Port());
            c.Send("POST /big HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body);
            return c.Read();
        }));
    }
    // By now the first large requests should be in their 100 ms sleep with more queued behind
    // them, so the small request arrives while the slots are taken.
    std::this_thread::sleep_for(50ms);
    Client small(server.Port());
    small.Send("POST /small HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\nok");
    auto quick = small.Read();
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->body, "2");
    for (auto& f : large) {
        auto r = f.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, std::to_string(body.size()));
    }
    // A peak of at least two shows that large requests do overlap and are not simply handled one
    // after another.
    EXPECT_GE(most.load(), 2);
    EXPECT_LE(most.load(), 4);
}

TEST(HttpServer, ThrowingHandlerGets500WithEmptyBody) {
    Server server(TestOptions(), [](Request&, Response& res) {
        // The body and the header are set before the throw so that the checks can show neither
        // reaches the client.
        res.body = "partial";
        res.SetHeader("Content-Type", "text/plain");
        throw std::runtime_error("boom");
    });
    ASSERT_FALSE(server.Start());
    Client c(server.Port());
    c.Send("GET /x HTTP/1.1\r\nHost: t\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_TRUE(r->body.empty());
    EXPECT_FALSE(r->HasHeader("Content-Type"));
    // The connection stays usable.
    c.Send("GET /y HTTP/1.1\r\nHost: t\r\n\r\n");
    auto again = c.Read();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 500);
}

}  // namespace
}  // namespace pos::http
