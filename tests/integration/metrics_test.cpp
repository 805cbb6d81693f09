// GET /metrics on its own listener: what it reports, and that promtool accepts it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "app/metrics_listener.hpp"
#include "support/fixtures.hpp"
#include "support/test_env.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// The value of the sample named exactly `series` (name and labels), or -1 when absent.
double Value(const std::string& text, const std::string& series) {
    // The trailing space ends the match at the full name and label set, so looking for
    // pos_db_pool_waiting cannot stop at a longer name that begins the same way.
    const std::string head = series + " ";
    for (size_t at = 0; (at = text.find(head, at)) != std::string::npos; at += head.size()) {
        // A hit counts only at the start of a line; one inside a help line or at the tail of a
        // longer name is passed over and the search goes on. stod stops at the newline after the
        // number.
        if (at == 0 || text[at - 1] == '\n') return std::stod(text.substr(at + head.size()));
    }
    // The lower bounds in the table below are all zero or more, so an absent series fails there
    // instead of passing as 0.
    return -1;
}

// The status stays -1 when the command could not be started, which fails the callers' check for 0.
struct Promtool {
    int status = -1;
    std::string output;
};

// Feeds the text to promtool through a file named after the process id, so test processes running
// side by side do not overwrite each other's. Its error stream is merged into the output, so a
// failed check can print the reason.
Promtool CheckWithPromtool(const std::string& text) {
    const std::string path = fmt::format("/tmp/pos-metrics-{}.txt", ::getpid());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before promtool reads it.
    std::ofstream(path) << text;
    Promtool r;
    FILE* p = ::popen(fmt::format("promtool check metrics < {} 2>&1", path).c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    // This is the shell's wait status, 0 only for a clean exit; where promtool is not installed it
    // is non-zero and the output holds the shell's complaint.
    r.status = ::pclose(p);
    std::remove(path.c_str());
    return r;
}

}  // namespace

TEST(Metrics, ServedOnItsOwnListenerByRoutePatternAndAcceptedByPromtool) {
    TestServer server({}, "error", [](config::Config& c) { c.metrics.ListenAddress = "127.0.0.1:0"; });
    ASSERT_GT(server.MetricsPort(), 0);
    ASSERT_NE(server.MetricsPort(), server.Port());
    auto tenant = SeedTenant(server);  // logs in: a route and statements on the database
    auto api = server.Client();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(api->Get("/health").status, 200);
    const std::string product = Uuid::NewV4().String();
    // The answer is not checked here: the table expects it once, as a 5xx under the :id pattern.
    api->Get("/api/v1/products/" + product, tenant.admin.Auth());
    EXPECT_EQ(api->Get("/api/v1/no-such-thing").status, 404);
    // The API's own port has no /metrics: it answers as any unknown path.
    auto on_api = api->Get("/metrics");
    // Together with /api/v1/no-such-thing this makes the two refused requests counted under
    // "unmatched".
    EXPECT_EQ(on_api.status, 404);
    EXPECT_EQ(on_api.body, "404 page not found");

    HttpClient scraper(fmt::format("http://127.0.0.1:{}", server.MetricsPort()));
    auto res = scraper.Get("/metrics");
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    // Asked after the scrape was taken, so it cannot alter the text checked below.
    EXPECT_EQ(scraper.Get("/other").status, 404);
    const std::string& text = res.body;

    // Both bounds are equal where the requests above fix the number, as with three calls to
    // /health, and wide where it depends on the machine or on what the fixtures ran.
    struct Expect {
        const char* series;
        double at_least;
        double at_most;
    } cases[] = {
        {R"(pos_http_requests_total{route="/health",method="GET",status_class="2xx",outcome="ok"})", 3, 3},
        {R"(pos_http_requests_total{route="/api/v1/auth/login",method="POST",status_class="2xx",outcome="ok"})",
         1, 1},
        {R"(pos_http_request_duration_seconds_count{route="/api/v1/products/:id",method="GET",status_class="5xx"})",
         1, 1},
        {R"(pos_http_requests_total{route="unmatched",method="GET",status_class="4xx",outcome="refused"})", 2,
         2},
        {R"(pos_http_request_duration_seconds_bucket{route="/health",method="GET",status_class="2xx",le="+Inf"})",
         3, 3},
        {"pos_http_open_connections", 1, 1000},
        {R"(pos_db_pool_connections{state="in_use"})", 0, 0},
        {R"(pos_db_pool_connections{state="idle"})", 1, 1000},
        {"pos_db_pool_waiting", 0, 0},
        {"pos_db_pool_opened_total", 1, 1000},
        {"pos_db_pool_open_failures_total", 0, 0},
        {"pos_db_pool_open_refused_total", 0, 0},
        {"pos_db_pool_acquire_wait_seconds_count", 1, 1e9},
        {"pos_db_statement_duration_seconds_count", 1, 1e9},
        {"process_resident_memory_bytes", 1 << 20, 1e12},
        {"process_open_fds", 3, 1e6},
        {"process_cpu_seconds_total", 0, 1e6},
        {"process_start_time_seconds", static_cast<double>(std::time(nullptr) - 3600),
         // btime, which the start time is counted from, is whole seconds: up to one ahead.
         static_cast<double>(std::time(nullptr) + 2)},
    };
    for (const auto& c : cases) {
        double v = Value(text, c.series);
        EXPECT_GE(v, c.at_least) << c.series << "\n" << text;
        EXPECT_LE(v, c.at_most) << c.series;
    }
    EXPECT_NE(text.find("pos_build_info{revision=\""), std::string::npos);
    EXPECT_EQ(text.find(product), std::string::npos);  // never the raw path
    EXPECT_EQ(text.find("no-such-thing"), std::string::npos);

    auto promtool = CheckWithPromtool(text);
    EXPECT_EQ(promtool.status, 0) << promtool.output;
    EXPECT_EQ(promtool.output, "") << "lint findings:\n" << promtool.output;
}

// With a single connection, a second caller has to wait while the first lease is held; the metrics
// are rendered once during that wait and once after it.
TEST(Metrics, PoolReportsConnectionsInUseCallersWaitingAndHowLongTheyWaited) {
    FreshDatabase db;
    db::Pool pool(db.Config().DSN(), db::PoolOptions{.max_open = 1, .max_idle = 1});
    // Render is called directly, so no port or HTTP metrics are needed.
    app::MetricsListener listener(
        {.http = nullptr, .pool = &pool, .pool_max_open = 1, .open_connections = {}});
    // Makes the first of the three acquisitions counted below, and the only statement.
    ASSERT_TRUE(pool.ExecRead("SELECT 1"));

    // Held in an optional so that reset can give the connection back in mid-test.
    std::optional<db::Lease> held(*pool.Acquire());
    std::thread waiter([&] {
        auto lease = pool.Acquire();
        EXPECT_TRUE(lease.has_value());
    });
    std::string during;
    // The thread may take a while to reach Acquire, so this polls for up to about a second (200
    // times 5 ms).
    for (int i = 0; i < 200; ++i) {
        during = listener.Render();
        if (Value(during, "pos_db_pool_waiting") == 1) break;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(Value(during, "pos_db_pool_waiting"), 1) << during;
    EXPECT_EQ(Value(during, R"(pos_db_pool_connections{state="in_use"})"), 1);
    EXPECT_EQ(Value(during, R"(pos_db_pool_connections{state="idle"})"), 0);
    EXPECT_EQ(Value(during, "pos_db_pool_max_open_connections"), 1);
    // Counted from a moment when the waiter was already seen waiting, so its wait is at least 60
    // ms: past the 0.05 bucket, and enough for a sum of 0.06.
    std::this_thread::sleep_for(60ms);
    held.reset();
    // The waiter's lease ends with its lambda, so after the join the connection is idle again.
    waiter.join();

    const std::string after = listener.Render();
    EXPECT_EQ(Value(after, "pos_db_pool_waiting"), 0);
    EXPECT_EQ(Value(after, "pos_db_pool_waits_total"), 1);
    EXPECT_EQ(Value(after, "pos_db_pool_wait_timeouts_total"), 0);
    // Three acquisitions: the statement's and the held one without a wait, the waiter's after 60 ms.
    EXPECT_EQ(Value(after, "pos_db_pool_acquire_wait_seconds_count"), 3);
    // Buckets are cumulative: the two acquisitions without a wait appear in this one and again in
    // 0.05, while the waiter's is in neither.
    EXPECT_EQ(Value(after, R"(pos_db_pool_acquire_wait_seconds_bucket{le="0.0001"})"), 2);
    EXPECT_EQ(Value(after, R"(pos_db_pool_acquire_wait_seconds_bucket{le="0.05"})"), 2);
    EXPECT_GE(Value(after, "pos_db_pool_acquire_wait_seconds_sum"), 0.06);
    EXPECT_EQ(Value(after, "pos_db_statement_duration_seconds_count"), 1);
    EXPECT_EQ(Value(after, R"(pos_db_pool_connections{state="idle"})"), 1);
    auto promtool = CheckWithPromtool(after);
    EXPECT_EQ(promtool.status, 0) << promtool.output;
}
