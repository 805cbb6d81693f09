/*
 * Drives the HTTP engine in memory, with no sockets, to pin how it picks a route, runs middleware
 * and answers when nothing matches. The fixture builds a fresh engine for each test from nested
 * groups, with handlers that echo their name and parameters, so a response body tells which route
 * ran and what it bound. Serve1 turns a method and target into a request and returns the finished
 * response. The shared counter global_runs shows whether the engine-wide middleware was reached.
 */
#include <gtest/gtest.h>

#include "http/engine.hpp"

using namespace pos::http;

namespace {

HandlerFunc Named(std::string name) {
    // The name is captured by value because the handler outlives this call.
    return [name](Context& c) {
        std::string body = name;
        for (const auto& [k, v] : c.params) body += " " + k + "=" + v;
        c.Write(200, body);
    };
}

Response Serve1(const Engine& e, std::string method, std::string target) {
    Request req;
    req.method = std::move(method);
    req.target = target;
    auto q = target.find('?');
    // Without a question mark q is npos and substr takes the whole target. For "/health/?x=1" the
    // path is "/health/" and the raw query "x=1".
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.raw_query = target.substr(q + 1);
    Response res;
    e.Serve(req, res);
    return res;
}

struct Fixture : ::testing::Test {
    Engine engine;
    int global_runs = 0;
    void SetUp() override {
        engine.Use([this](Context& c) {
            ++global_runs;
            // Set before the handler runs, this type also reaches requests that match no route,
            // where the 404 answer has to replace it.
            c.SetHeader("Content-Type", "application/json");
            c.Next();
        });
        auto v1 = engine.Group("/api/v1");
        auto outlets = v1.Group("/outlets", {[](Context& c) {
                                    c.SetHeader("X-Guard", "outlets");
                                    c.Next();
                                }});
        outlets.GET("/list", Named("list"));
        outlets.GET("/:id", Named("get"));
        outlets.PUT("/:id", Named("put"));
        outlets.GET("/printer-setting/:outlet_id", Named("printer"));
        auto pm = v1.Group("/payment-methods");
        pm.GET("/:id", Named("pm-get"));
        // This shares its first segment with the /:id route above, so "organization" can be either
        // a literal or an id, depending on what follows it.
        pm.GET("/organization/:organization_id/active", Named("pm-active"));
        engine.GET("/health", Named("health"));
        // AbortWith ends the chain, so the body stays "denied" and the users handler never adds to
        // it.
        auto guarded = v1.Group("/users", {[](Context& c) { c.AbortWith(401, "denied"); }});
        guarded.GET("", Named("users"));
    }
};

}  // namespace

// For payment-methods/organization the literal branch exists but no route ends there, so the
// router falls back to :id and binds "organization". A parameter never spans a slash, which makes
// outlets/a/b a 404. A known path with an unregistered method is also a 404, not a 405.
TEST_F(Fixture, LiteralBeatsParameterAndParametersBindOneSegment) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/api/v1/outlets/list", 200, "list"},
        {"GET", "/api/v1/outlets/abc", 200, "get id=abc"},
        {"PUT", "/api/v1/outlets/abc", 200, "put id=abc"},
        {"GET", "/api/v1/outlets/printer-setting/x1", 200, "printer outlet_id=x1"},
        {"GET", "/api/v1/payment-methods/organization", 200, "pm-get id=organization"},
        {"GET", "/api/v1/payment-methods/organization/o1/active", 200, "pm-active organization_id=o1"},
        {"GET", "/api/v1/outlets/a/b", 404, "404 page not found"},
        {"DELETE", "/api/v1/outlets/abc", 404, "404 page not found"},
        {"OPTIONS", "/health", 404, "404 page not found"},
        {"GET", "/api/v1/users", 401, "denied"},
    };
    for (const auto& c : cases) {
        auto res = Serve1(engine, c.method, c.path);
        EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(res.body, c.body) << c.method << " " << c.path;
    }
    EXPECT_EQ(Serve1(engine, "GET", "/api/v1/outlets/list").Header("X-Guard"), "outlets");
}

// GET is answered with 301 and PUT with 307, since 307 obliges the client to repeat the same
// method and body. The query string is carried into the new location.
TEST_F(Fixture, TrailingSlashRedirectsWithoutMiddleware) {
    auto get = Serve1(engine, "GET", "/health/?x=1");
    EXPECT_EQ(get.status, 301);
    EXPECT_EQ(get.Header("Location"), "/health?x=1");
    auto put = Serve1(engine, "PUT", "/api/v1/outlets/abc/");
    EXPECT_EQ(put.status, 307);
    EXPECT_EQ(put.Header("Location"), "/api/v1/outlets/abc");
    EXPECT_EQ(put.body, "");
    // The count is still zero after two requests, so redirects are decided before any middleware
    // runs.
    EXPECT_EQ(global_runs, 0);
    EXPECT_EQ(Serve1(engine, "GET", "/api/v1/users/").status, 301);  // redirect before any guard
}

TEST_F(Fixture, UnmatchedRunsGlobalMiddlewareThenPlain404) {
    auto res = Serve1(engine, "GET", "/nope");
    EXPECT_EQ(global_runs, 1);
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.Header("Content-Type"), "text/plain");
    EXPECT_EQ(res.body, "404 page not found");
}

TEST(RouterTest, DuplicateRouteIsAProgrammingFault) {
    Engine e;
    e.GET("/a", Named("a"));
    // The second registration throws at once, so a clash shows when routes are set up and not when
    // a request arrives.
    EXPECT_THROW(e.GET("/a", Named("b")), std::logic_error);
}

// Six pairs go in and four come out in their original order. The pair with the invalid escape %zz
// and the one containing a semicolon are dropped without failing the rest, and a key without an
// equals sign gets an empty value. The plus becomes a space, and %26 is decoded only after
// splitting, so it doesn't start a new pair.
TEST(QueryTest, DecodesLikeFormValues) {
    auto q = ParseQuery("page=2&search=a+b%26c&bad=%zz&empty=&flag&x;y=1");
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (std::pair<std::string, std::string>{"page", "2"}));
    EXPECT_EQ(q[1].second, "a b&c");
    EXPECT_EQ(q[2], (std::pair<std::string, std::string>{"empty", ""}));
    EXPECT_EQ(q[3], (std::pair<std::string, std::string>{"flag", ""}));
}
