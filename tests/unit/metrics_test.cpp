// Counters, histograms and the text they are exposed in; request series laid out from routes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "config/config.hpp"
#include "http/engine.hpp"
#include "metrics/counters.hpp"
#include "metrics/exposition.hpp"
#include "metrics/http_metrics.hpp"
#include "support/test_env.hpp"

using namespace pos;
using namespace std::chrono_literals;

// Eight threads record the same cases concurrently, then one snapshot is compared with totals
// worked out from the table. Any lost update would leave a bucket, the count or the sum short.
TEST(Metrics, HistogramBucketsIncludeTheirBoundAndSumAcrossThreads) {
    static constexpr double kBounds[] = {0.001, 0.01, 0.1};
    // Two series over three bounds give four buckets per series, the last one being +Inf.
    metrics::Histogram h(kBounds, 2);
    struct Case {
        std::chrono::nanoseconds took;
        size_t bucket;  // first bucket whose bound it does not exceed; 3 is +Inf
    } cases[] = {{0ns, 0},  {1ms, 0},         {1ms + 1ns, 1}, {10ms, 1},
                 {99ms, 2}, {100ms + 1ns, 3}, {5s, 3},        {-1ms, 0}};
    // Each case observed 1000 times by each of 8 threads on series 1; series 0 untouched.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                for (const auto& c : cases) h.Observe(1, c.took);
        });
    }
    // Reading after the joins makes the totals final, and the threads use h and cases by
    // reference, so both must outlive them.
    for (auto& t : threads) t.join();
    auto snaps = h.Read();
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].count, 0u);
    std::vector<uint64_t> expected(4, 0);
    double sum = 0;
    for (const auto& c : cases) {
        // Buckets are cumulative, so an observation counts in its own bucket and in those above
        // it. The three cases in bucket 0 give 24000 there; adding the two in bucket 1 gives
        // 40000, then 48000 and finally 64000.
        for (size_t b = c.bucket; b < 4; ++b) expected[b] += 8000;
        // A negative duration still counts as an observation in the first bucket but adds nothing
        // to the sum.
        sum += 8000 * std::max(0.0, std::chrono::duration<double>(c.took).count());
    }
    EXPECT_EQ(snaps[1].cumulative, expected);
    EXPECT_EQ(snaps[1].count, 8000u * std::size(cases));
    EXPECT_NEAR(snaps[1].sum_seconds, sum, 1e-6);
}

// The three observations fall into different buckets: 1 ms under 0.005, 200 ms under 0.25 and 2 s
// above both. That gives cumulative counts 1, 2, 3 and a sum of 0.001 + 0.2 + 2 = 2.201.
TEST(Metrics, TextFormatEscapesLabelsAndWritesCumulativeBuckets) {
    static constexpr double kBounds[] = {0.005, 0.25};
    metrics::Histogram h(kBounds);
    h.Observe(1ms);
    h.Observe(200ms);
    h.Observe(2s);
    metrics::TextWriter w;
    w.Family("x_total", "counter", "Things.");
    // The label holds a backslash, quotes and a newline. Unescaped, the newline would split the
    // sample over two lines and a quote would end the value early.
    w.Sample("x_total", {{"path", "a\\b \"c\"\nd"}}, uint64_t{3});
    w.Sample("x_ratio", 0.5);
    w.Family("x_seconds", "histogram", "Times.");
    w.HistogramSeries("x_seconds", {{"k", "v"}}, h.Bounds(), h.Read()[0]);
    EXPECT_EQ(w.Text(),
              "# HELP x_total Things.\n"
              "# TYPE x_total counter\n"
              "x_total{path=\"a\\\\b \\\"c\\\"\\nd\"} 3\n"
              "x_ratio 0.5\n"
              "# HELP x_seconds Times.\n"
              "# TYPE x_seconds histogram\n"
              "x_seconds_bucket{k=\"v\",le=\"0.005\"} 1\n"
              "x_seconds_bucket{k=\"v\",le=\"0.25\"} 2\n"
              "x_seconds_bucket{k=\"v\",le=\"+Inf\"} 3\n"
              "x_seconds_sum{k=\"v\"} 2.201\n"
              "x_seconds_count{k=\"v\"} 3\n");
}

namespace {

// Runs one request through the engine without a socket. Target and path are set to the same
// string, so callers should pass paths without a query or percent escapes.
http::Response Serve(const http::Engine& e, const std::string& method, const std::string& path) {
    http::Request req;
    req.method = method;
    req.target = req.path = path;
    http::Response res;
    try {
        e.Serve(req, res);
    } catch (const std::exception&) {
        // The engine's metrics cannot see this assignment, so the 5xx expected for /boom has to be
        // counted before the exception leaves Serve.
        res.status = 500;  // as the server answers an escaping exception
    }
    return res;
}

}  // namespace

// Sends requests that match, fail, redirect or match nothing, then searches the exposed text for
// the expected series. Labels built from raw paths would let clients create series without bound.
TEST(Metrics, RequestsAreCountedByRoutePatternNeverByRawPath) {
    http::Engine engine;
    auto v1 = engine.Group("/api/v1");
    v1.GET("/products/:id", [](http::Context& c) {
        // A missing record answered 500, as the original contract does: a refusal all the same.
        if (c.Param("id") == "missing") c.error_kind = ErrorKind::NotFound;
        c.Write(c.Param("id") == "missing" ? 500 : 200, "{}");
    });
    v1.POST("/products", [](http::Context& c) { c.Write(400, "{}"); });
    v1.GET("/boom", [](http::Context&) { throw std::runtime_error("boom"); });
    std::vector<metrics::HttpMetrics::Route> routes;
    // The series are laid out from the routes known at this point, so registration has to come
    // first.
    for (const auto& r : engine.Routes()) routes.push_back({r.method, r.pattern});
    metrics::HttpMetrics m(std::move(routes));
    // The engine is handed a pointer, so m must stay alive while requests are served.
    engine.SetMetrics(&m);

    Serve(engine, "GET", "/api/v1/products/6f9619ff-8b86-d011-b42d-00c04fc964ff");
    Serve(engine, "GET", "/api/v1/products/42");
    Serve(engine, "GET", "/api/v1/products/missing");
    Serve(engine, "POST", "/api/v1/products");
    Serve(engine, "GET", "/api/v1/boom");
    Serve(engine, "GET", "/api/v1/nothing/here");
    Serve(engine, "BREW", "/coffee");
    Serve(engine, "POST", "/api/v1/products/");  // redirected to the route without the slash

    metrics::TextWriter w;
    m.Write(w);
    const std::string text = w.Text();
    struct Case {
        const char* series;
        const char* outcome;  // from the kind the answer names, else from the status
        int count;
    } cases[] = {
        {R"(route="/api/v1/products/:id",method="GET",status_class="2xx")", "ok", 2},
        {R"(route="/api/v1/products/:id",method="GET",status_class="5xx")", "refused", 1},
        {R"(route="/api/v1/products",method="POST",status_class="4xx")", "refused", 1},
        {R"(route="/api/v1/boom",method="GET",status_class="5xx")", "fault", 1},
        {R"(route="unmatched",method="GET",status_class="4xx")", "refused", 1},
        {R"(route="unmatched",method="other",status_class="4xx")", "refused", 1},
        {R"(route="unmatched",method="POST",status_class="3xx")", "ok", 1},
    };
    for (const auto& c : cases) {
        // The tripled braces produce a literal brace around the filled-in labels. The newline
        // after the count matters: without it an expected 1 would also match 10.
        EXPECT_NE(text.find(fmt::format("pos_http_requests_total{{{},outcome=\"{}\"}} {}\n", c.series,
                                        c.outcome, c.count)),
                  std::string::npos)
            << c.series << "\n"
            << text;
        // Durations carry no outcome label. The counts can be reused because no two cases here
        // share a series.
        EXPECT_NE(
            text.find(fmt::format("pos_http_request_duration_seconds_count{{{}}} {}\n", c.series, c.count)),
            std::string::npos)
            << c.series;
    }
    // These are fragments of the paths and the unknown method sent above; that method must show up
    // as "other".
    for (const char* raw : {"6f9619ff", "/42", "missing", "nothing", "coffee", "BREW"})
        EXPECT_EQ(text.find(raw), std::string::npos) << raw;
    // Only series that saw a request are written.
    EXPECT_EQ(text.find(R"(route="/api/v1/products",method="POST",status_class="2xx")"), std::string::npos);
}

// A missing or empty address is valid and means disabled. Rejected are a bare number, an empty
// host, a port above 65535, a port that is not a number, and an IPv6 address without brackets,
// where the last colon would be ambiguous.
TEST(Metrics, ListenAddressIsOptionalAndMustBeHostAndPort) {
    struct Case {
        const char* yaml;
        bool ok;
        bool enabled;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"log:\n  log_level: info\n", true, false, "", 0},
        {"metrics:\n  listen-address: \"\"\n", true, false, "", 0},
        {"metrics:\n  listen-address: 127.0.0.1:4001\n", true, true, "127.0.0.1", 4001},
        {"metrics:\n  listen-address: \"[::1]:9000\"\n", true, true, "::1", 9000},
        {"metrics:\n  listen-address: 0.0.0.0:0\n", true, true, "0.0.0.0", 0},
        {"metrics:\n  listen-address: 4001\n", false, false, "", 0},
        {"metrics:\n  listen-address: \":4001\"\n", false, false, "", 0},
        {"metrics:\n  listen-address: localhost:70000\n", false, false, "", 0},
        {"metrics:\n  listen-address: ::1:4001\n", false, false, "", 0},
        {"metrics:\n  listen-address: host:port\n", false, false, "", 0},
    };
    for (const auto& c : cases) {
        auto parsed = config::ParseYaml(c.yaml);
        // Stops the test on a mismatch, because the lines below read either the error or the value
        // depending on c.ok.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.yaml;
        if (!c.ok) {
            EXPECT_EQ(parsed.error().kind, config::LoadFailure::Unmarshal) << c.yaml;
            EXPECT_NE(parsed.error().reason.find("listen-address"), std::string::npos) << c.yaml;
            continue;
        }
        EXPECT_EQ(parsed->metrics.Enabled(), c.enabled) << c.yaml;
        if (!c.enabled) continue;
        auto hp = config::ParseHostPort(parsed->metrics.ListenAddress);
        ASSERT_TRUE(hp) << c.yaml;
        // The brackets belong to the written form alone: "[::1]:9000" gives host ::1 and port
        // 9000.
        EXPECT_EQ(hp->host, c.host);
        EXPECT_EQ(hp->port, c.port);
    }
}

// Loads the configurations found under the source directory, so editing those settings can fail
// this test without any code change.
TEST(Metrics, OnInTheLocalConfigurationOffInProduction) {
    const std::string dir = pos::testing::SourceDir();
    auto local = config::LoadFrom(dir, "local");
    auto production = config::LoadFrom(dir, "production");
    ASSERT_TRUE(local && production);
    ASSERT_TRUE(local->metrics.Enabled());
    auto hp = config::ParseHostPort(local->metrics.ListenAddress);
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->host, "127.0.0.1");
    EXPECT_GT(hp->port, 0);
    EXPECT_LT(hp->port, 32768);  // below the ephemeral range
    // The metrics listener needs a port of its own next to the service's, which is kept as a
    // string.
    EXPECT_NE(std::to_string(hp->port), local->Port());
    EXPECT_FALSE(production->metrics.Enabled());
}
