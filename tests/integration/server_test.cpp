// The real server in-process against the real database: pipeline, envelope and shutdown.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "http/context.hpp"
#include "support/test_env.hpp"
#include "util/json.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Counts entries into the slow handler for the whole process, so a test compares it with a value
// taken earlier and does not expect zero.
std::atomic<int> g_slow_started{0};

// Routes that exist only in these tests; both the shared server and the shutdown test's own server
// are built with them.
void ExtraRoutes(http::Engine& e) {
    // The message carries two markers: the panic test wants "secret internals" in the log and
    // "deadbeef" nowhere in the response.
    e.GET("/test/panic",
          [](http::Context&) -> void { throw std::runtime_error("secret internals at 0xdeadbeef"); });
    e.GET("/test/slow", [](http::Context& c) {
        // Counted before the sleep, so a change in the counter means the request is in flight with
        // about 600 ms still to run.
        g_slow_started.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        c.Write(200, R"({"slow":true})");
    });
    e.POST("/test/echo", [](http::Context& c) { c.Write(200, c.request.body); });
    // Returns what the pipeline put into the request context, so a test can see how headers were
    // mapped without a business route in between.
    e.GET("/test/context", [](http::Context& c) {
        auto info = http::FromRequestContext(c.values);
        OrderedJson j = {{"locale", info.UserLocale},        {"org", info.OrganizationID.String()},
                         {"outlet", info.OutletID},          {"app", info.AppID},
                         {"platform", info.Platform},        {"device", info.DeviceOS},
                         {"correlation", info.CorrelationID}};
        c.Write(200, json::Dump(j));
    });
}

// One server is started for the suite and shared by its tests. Each test opens its own client, so
// connection state does not carry over from one to the next.
class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(ExtraRoutes); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static TestServer* server_;
};
TestServer* ServerTest::server_ = nullptr;

// Picks the JSON objects out of captured output and skips everything else, so stray text on stdout
// does not break a test. For example, {"a":1}, then plain text, then 42 on three lines gives one
// entry.
std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> out;
    size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        // Without a final newline nl is npos; the count is then larger than what remains and
        // substr stops at the end of the text, so the last line is still read.
        auto line = text.substr(start, nl - start);
        // The false argument turns off exceptions: a line that does not parse becomes a discarded
        // value, which the next check drops.
        auto j = Json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.is_object()) out.push_back(j);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

TEST_F(ServerTest, HealthAnswersWithHeadersAndNoRequestLog) {
    // Capturing has to start before the request, or the log lines it causes would be missed.
    CaptureStdout out;
    auto c = server_->Client();
    auto r = c->Get("/health?x=1");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"status":"Healthy!!"})");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // The request sent no debug-id, so this one was made by the server, and the health log line
    // below must carry the same value.
    EXPECT_TRUE(Uuid::Parse(r.Header("debug-id")).has_value());
    auto lines = JsonLines(out.Text());
    bool health_line = false;
    for (const auto& l : lines) {
        // rfind with position 0 can match only at the start, so 0 means "begins with" and this
        // line asserts that no request log was written.
        EXPECT_NE(l["msg"].get<std::string>().rfind("CompletedHTTPRequest", 0), 0u);
        if (l["msg"] == "Health Check success") {
            health_line = true;
            EXPECT_EQ(l["Method"], "healthCheck");
            EXPECT_EQ(l["CorrelationID"], r.Header("debug-id"));
            EXPECT_EQ(l["level"], "info");
        }
    }
    EXPECT_TRUE(health_line);
}

TEST_F(ServerTest, CorrelationIdIsEchoedAndLoggedWithTheRequestLine) {
    CaptureStdout out;
    auto c = server_->Client();
    auto r = c->Get("/api/v1/nothing-here?page=2", {{"debug-id", "abc"}});
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found");
    EXPECT_EQ(r.Header("Content-Type"), "text/plain");
    EXPECT_EQ(r.Header("debug-id"), "abc");
    bool found = false;
    for (const auto& l : JsonLines(out.Text())) {
        // Other log lines may be mixed in; only the request line is checked, and found makes sure
        // there was one.
        if (l["msg"].get<std::string>().rfind("CompletedHTTPRequest", 0) != 0) continue;
        found = true;
        std::string msg = l["msg"];
        EXPECT_EQ(l["CorrelationID"], "abc");
        EXPECT_EQ(l["Method"], "HTTPStatLogger");
        // The match stops at ResponseTimeTaken: because the duration after it differs from run to
        // run.
        EXPECT_NE(
            msg.find("map[RequestMethod:GET RequestPath:/api/v1/nothing-here RequestURLQueryParam:page=2 "
                     "ResponseStatusCode:404 ResponseStatusText:Not Found ResponseTimeTaken:"),
            std::string::npos)
            << msg;
    }
    EXPECT_TRUE(found);
}

TEST_F(ServerTest, UnmatchedRoutesAndTrailingSlashes) {
    auto c = server_->Client();
    // A GET with a surplus slash is redirected with 301 and gets no debug-id, unlike the 404
    // answers further down.
    auto redirect = c->Get("/health/");
    EXPECT_EQ(redirect.status, 301);
    EXPECT_EQ(redirect.Header("Location"), "/health");
    EXPECT_EQ(redirect.Header("debug-id"), "");
    // 307 obliges the client to repeat the same method and body, which a POST needs, and the query
    // string has to survive in Location.
    auto post = c->Post("/test/echo/?a=b", "{}");
    EXPECT_EQ(post.status, 307);
    EXPECT_EQ(post.Header("Location"), "/test/echo?a=b");
    EXPECT_EQ(c->Post("/health/", "{}").status, 404);  // no POST route to redirect to
    // The path exists for GET only, yet other methods get the plain 404, not a 405, and still
    // receive a debug-id.
    for (const char* method : {"OPTIONS", "DELETE", "POST"}) {
        auto r = c->Request(method, "/health");
        EXPECT_EQ(r.status, 404) << method;
        EXPECT_EQ(r.body, "404 page not found") << method;
        EXPECT_FALSE(r.Header("debug-id").empty()) << method;
    }
}

TEST_F(ServerTest, PanicAnswers900WithoutInternalsAndKeepsTheConnection) {
    CaptureStdout out;
    auto c = server_->Client();
    auto r = c->Get("/test/panic");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(
        r.body,
        R"({"success":false,"data":null,"errors":[{"code":"900","entity":"","cause":"internal server error"}]})");
    EXPECT_EQ(r.body.find("deadbeef"), std::string::npos);
    auto lines = JsonLines(out.Text());
    bool recovered = false;
    for (const auto& l : lines) {
        std::string msg = l["msg"];
        EXPECT_NE(msg.rfind("CompletedHTTPRequest", 0), 0u);
        if (msg.rfind("Recovered from panic", 0) == 0) {
            recovered = true;
            EXPECT_NE(msg.find("secret internals"), std::string::npos);  // kept for the operator
            EXPECT_TRUE(l["Error"].is_null());
            EXPECT_EQ(l["level"], "error");
        }
    }
    EXPECT_TRUE(recovered);
    // Uses the same client as the failed request, so the exception must not have cost it the
    // ability to go on.
    EXPECT_EQ(c->Get("/health").status, 200);
}

TEST_F(ServerTest, PopulatesContextFromHeaders) {
    auto c = server_->Client();
    // The cases fix the order of precedence: x-user-locale beats accept-language, which beats
    // locale, and with none of them the locale is empty.
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        const char* locale;
    } cases[] = {
        {{{"x-user-locale", "fr"}, {"accept-language", "id-ID"}}, "fr"},
        {{{"accept-language", "id-ID"}, {"locale", "en"}}, "id-ID"},
        {{{"locale", "en"}}, "en"},
        {{}, ""},
    };
    for (const auto& cs : cases) {
        auto j = c->Get("/test/context", cs.headers).JsonBody();
        EXPECT_EQ(j["locale"], cs.locale);
    }
    auto j = c->Get("/test/context", {{"x_organization_id", "not-a-uuid"},
                                      {"x_owner_id", "outlet-7"},
                                      {"X-APPID", "till"},
                                      {"x-platform", "android"},
                                      {"X-DeviceOS", "14"}})
                 .JsonBody();
    EXPECT_EQ(j["org"], "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(j["outlet"], "outlet-7");
    EXPECT_EQ(j["app"], "till");
    EXPECT_EQ(j["platform"], "android");
    EXPECT_EQ(j["device"], "14");
    // The header is a claim, not the caller's organization: only the guard sets that.
    auto org = Uuid::NewV4().String();
    EXPECT_EQ(c->Get("/test/context", {{"x_organization_id", org}}).JsonBody()["org"],
              "00000000-0000-0000-0000-000000000000");
}

// Its own server: shutting it down must not disturb the shared one.
TEST(ServerShutdownTest, InFlightRequestFinishesAndNewConnectionsAreRefused) {
    TestServer server(ExtraRoutes);
    auto port = server.Port();
    // Earlier tests may have used the slow route, so the wait below looks for a change from this
    // value.
    int before = g_slow_started.load();
    // If an assertion below returns early, the futures from std::async wait for their tasks in
    // their destructors. They are declared after server and so go first, which keeps the reference
    // they captured valid.
    auto slow = std::async(std::launch::async, [&] { return server.Client()->Get("/test/slow"); });
    // shut down only once the handler is running, however slow the machine
    for (int i = 0; i < 500 && g_slow_started.load() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(g_slow_started.load(), before);
    // Runs on another thread because Shutdown waits for the slow request, while this thread has to
    // probe the port in the meantime.
    auto stopped = std::async(std::launch::async, [&] { return server.Shutdown(std::chrono::seconds(5)); });
    // New connections are refused soon after shutdown begins, while the slow request still runs.
    bool refused = false;
    // At most 200 tries with 5 ms between them, about one second of sleeping. A connection that
    // still gets through is closed at once and tried again.
    for (int i = 0; i < 200 && !refused; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        refused = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
        ::close(fd);
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(refused);
    // A zero wait only polls. A timeout proves that the refusal came before the slow request
    // ended, and not because the server had already gone.
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still in flight
    auto r = slow.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"slow":true})");
    // True means that the running request drained within the five seconds allowed.
    EXPECT_TRUE(stopped.get());
}

// JSON bodies stop at 1 MiB with the error envelope; the upload route takes its file and form.
TEST_F(ServerTest, BodiesAreLimitedExceptOnTheUploadRoute) {
    auto c = server_->Client();
    // 1 << 20 is 1048576 bytes. Exactly that many are accepted and one more is refused, which pins
    // the boundary from both sides.
    const size_t limit = 1 << 20;
    EXPECT_EQ(c->Post("/test/echo", std::string(limit, ' ')).status, 200);
    auto big = c->Post("/test/echo", std::string(limit + 1, ' '));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.Header("Content-Type"), "application/json");
    EXPECT_EQ(
        big.body,
        R"({"success":false,"data":null,"errors":[{"code":"413","entity":"request","cause":"request body too large"}]})");
    // The limit also holds on a business route, and a request without an Authorization header gets
    // 413, so size is judged ahead of the caller's identity.
    auto product = server_->Client()->Post("/api/v1/products", std::string(limit + 1, ' '));
    EXPECT_EQ(product.status, 413);
    // Whatever the route answers, it is not refused for its size.
    auto upload = server_->Client()->Post("/api/v1/files/upload", std::string((10 << 20) + 1000, 'x'),
                                          {{"Content-Type", "multipart/form-data; boundary=x"}});
    // The body was 10486760 bytes, ten times the JSON limit and a little more. HTTP has no status
    // 0, so the next line demands a real answer too.
    EXPECT_NE(upload.status, 413);
    EXPECT_NE(upload.status, 0);
}
