// The contract the engine keeps beside its routes: Api-Version negotiation, problem details where
// the version asks for them, HEAD, 405, CORS and the outage answer, in both versions.
#include <gtest/gtest.h>

#include "http/engine.hpp"
#include "http/middleware.hpp"
#include "http/problem.hpp"
#include "support/serve.hpp"
#include "util/fiber.hpp"
#include "util/json.hpp"

using namespace pos;
using namespace pos::http;
using pos::testing::Serve;

namespace {

constexpr const char* kShop = "https://shop.example";

// GoogleTest builds a new fixture for each test, so a test may change the engine's contract
// without affecting the next one. Requests without an Api-Version header get the 2026-12-21
// behaviour set here, and kShop is the only listed origin.
struct Contract : ::testing::Test {
    Engine engine;
    void SetUp() override {
        engine.SetContract({ApiVersion::v2026_12_21, {kShop}});
        engine.Use(middleware::JsonAPI);
        engine.Use(middleware::CorrelationID);
        engine.Use(middleware::DatabaseUnavailable);
        auto v1 = engine.Group("/api/v1");
        // GET and PUT share one path, which gives the tests below a path that exists but lacks
        // other methods. HEAD is not registered; the engine serves it from GET.
        v1.GET("/items/:id", [](Context& c) { c.Write(200, R"({"id":1})"); });
        v1.PUT("/items/:id", [](Context& c) { c.Write(200, "{}"); });
        // A guard that took an outage for a bad token, as a real one would.
        v1.GET("/outage", [](Context& c) {
            // The flag, and not the 401 written next, is what decides the answer:
            // DatabaseUnavailable has to replace the guard's response with a 503. Otherwise a
            // client would take the outage for a rejected login.
            fiber::CurrentLocals().db_unavailable = true;
            c.Write(401, R"({"error":"auth_error"})");
        });
    }
};

}  // namespace

TEST_F(Contract, ApiVersionIsNegotiatedAndEchoed) {
    struct Case {
        const char* asked;  // nullptr: no header
        int status;
        // The version the response is written in. A refused value is answered in 2027-01-01, not
        // in the configured default.
        const char* answered;
    } cases[] = {
        {nullptr, 200, "2026-12-21"},    {"2026-12-21", 200, "2026-12-21"}, {"2027-01-01", 200, "2027-01-01"},
        {"2027-1-1", 400, "2027-01-01"}, {"latest", 400, "2027-01-01"},
    };
    for (const auto& c : cases) {
        HeaderList h;
        if (c.asked) h.emplace_back("Api-Version", c.asked);
        // A known id, so that request_id in the problem body can be compared exactly.
        h.emplace_back("debug-id", "req-1");
        auto res = Serve(engine, "GET", "/api/v1/items/1", h);
        EXPECT_EQ(res.status, c.status) << (c.asked ? c.asked : "none");
        EXPECT_EQ(res.Header("Api-Version"), c.answered);
        // Only the refused values, "2027-1-1" and "latest", go on to the body check. The first
        // shows that a version is matched as text and not read as a date.
        if (c.status != 400) continue;
        EXPECT_EQ(res.Header("Content-Type"), "application/problem+json");
        // Both sides are parsed, so member order and the line breaks in the literal do not matter.
        EXPECT_EQ(Json::parse(res.body),
                  Json::parse(R"({"type":"urn:pos:problem:unsupported_api_version","title":"Bad Request",
                      "status":400,"detail":"This Api-Version is not supported; supported versions: 2026-12-21, 2027-01-01.",
                      "code":"unsupported_api_version","request_id":"req-1",
                      "errors":[{"field":"Api-Version","message":"must be one of 2026-12-21, 2027-01-01"}]})"));
    }
    // The configured default decides for requests without the header.
    engine.SetContract({ApiVersion::v2027_01_01, {}});
    EXPECT_EQ(Serve(engine, "GET", "/api/v1/none").Header("Content-Type"), "application/problem+json");
}

TEST_F(Contract, UnroutedRequestsKeepTheirAnswerUnderTheDefaultAndAreProblemsUnderTheNewVersion) {
    struct Case {
        const char* method;
        const char* path;
        // The status without the header, which is 404 even when the path exists under another
        // method. The newer version tells the two apart: 404 for an unknown path, 405 for a known
        // one.
        int original_status;
        int status;
        const char* code;
        // The methods the path does serve, in alphabetical order, with HEAD included because GET
        // is there. Empty for an unknown path, which has no methods to offer.
        const char* allow;
    } cases[] = {
        {"GET", "/api/v1/none", 404, 404, "route_not_found", ""},
        {"DELETE", "/api/v1/items/1", 404, 405, "method_not_allowed", "GET, HEAD, PUT"},
        {"POST", "/api/v1/items/1", 404, 405, "method_not_allowed", "GET, HEAD, PUT"},
        {"OPTIONS", "/api/v1/items/1", 404, 405, "method_not_allowed", "GET, HEAD, PUT"},
    };
    for (const auto& c : cases) {
        auto original = Serve(engine, c.method, c.path);
        EXPECT_EQ(original.status, c.original_status) << c.method << " " << c.path;
        EXPECT_EQ(original.body, "404 page not found");
        EXPECT_EQ(original.Header("Content-Type"), "text/plain");
        // The older version gives no hint that the path has other methods.
        EXPECT_EQ(original.Header("Allow"), "");

        auto res = Serve(engine, c.method, c.path, {{"Api-Version", "2027-01-01"}, {"debug-id", "d-2"}});
        EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(res.Header("Allow"), c.allow);
        EXPECT_EQ(res.Header("Content-Type"), "application/problem+json");
        auto body = Json::parse(res.body);
        EXPECT_EQ(body["status"], c.status);
        EXPECT_EQ(body["code"], c.code);
        // The type is a fixed prefix and the code, such as urn:pos:problem:route_not_found.
        EXPECT_EQ(body["type"], std::string("urn:pos:problem:") + c.code);
        EXPECT_EQ(body["request_id"], "d-2");
        EXPECT_TRUE(body["title"].is_string() && body["detail"].is_string()) << res.body;
    }
}

TEST_F(Contract, HeadIsTheGetRouteInBothVersions) {
    for (const char* version : {"2026-12-21", "2027-01-01"}) {
        auto get = Serve(engine, "GET", "/api/v1/items/7", {{"Api-Version", version}});
        auto head = Serve(engine, "HEAD", "/api/v1/items/7", {{"Api-Version", version}});
        EXPECT_EQ(head.status, 200) << version;
        EXPECT_EQ(head.body, get.body);  // the server sends its length and leaves it out
        EXPECT_EQ(head.Header("Content-Type"), get.Header("Content-Type"));
        // With a slash at the end the path matches no route, yet it is redirected instead of being
        // answered with 404, and HEAD gets this as well.
        EXPECT_EQ(Serve(engine, "HEAD", "/api/v1/items/7/", {{"Api-Version", version}}).status, 301);
    }
}

TEST_F(Contract, CorsForListedOriginsOnly) {
    auto listed = Serve(engine, "GET", "/api/v1/items/1", {{"Origin", kShop}});
    EXPECT_EQ(listed.Header("Access-Control-Allow-Origin"), kShop);
    // The answer depends on the request's origin, so a shared cache must not hand it to a page
    // from another one.
    EXPECT_EQ(listed.Header("Vary"), "Origin");
    // Browsers hide all but a few response headers from a page's scripts unless they are named
    // here.
    EXPECT_EQ(listed.Header("Access-Control-Expose-Headers"),
              "debug-id, Api-Version, Idempotent-Replayed, Retry-After, X-Request-Id");
    // Credentials are not offered, so a browser will not let a page read the answer to a request
    // sent with cookies.
    EXPECT_EQ(listed.Header("Access-Control-Allow-Credentials"), "");

    // The two headers together make an OPTIONS request a preflight. Without them the same request
    // gets the 404 or 405 of the test above, as no OPTIONS route exists.
    const HeaderList preflight = {{"Origin", kShop}, {"Access-Control-Request-Method", "PUT"}};
    auto pre = Serve(engine, "OPTIONS", "/api/v1/items/1", preflight);
    EXPECT_EQ(pre.status, 204);
    EXPECT_EQ(pre.body, "");
    EXPECT_EQ(pre.Header("Access-Control-Allow-Origin"), kShop);
    // The list is the same whatever the path: this one serves neither POST nor DELETE.
    EXPECT_EQ(pre.Header("Access-Control-Allow-Methods"), "GET, HEAD, POST, PUT, DELETE");
    // In seconds: a browser may reuse the preflight's answer for up to ten minutes.
    EXPECT_EQ(pre.Header("Access-Control-Max-Age"), "600");
    // Each name is looked for separately, so the order of the list is free.
    for (const char* h : {"Authorization", "Content-Type", "Idempotency-Key", "Api-Version", "debug-id",
                          "X-Request-Id", "x_organization_id", "accept-language"})
        EXPECT_NE(pre.Header("Access-Control-Allow-Headers").find(h), std::string_view::npos) << h;

    // An origin not listed gets no CORS header, and its preflight is a plain OPTIONS request.
    for (const char* other : {"https://evil.example", "https://shop.example.evil"}) {
        // The second origin begins with the listed one, so a comparison by prefix would let it
        // through; the whole text has to match.
        auto res = Serve(engine, "GET", "/api/v1/items/1", {{"Origin", other}});
        EXPECT_EQ(res.Header("Access-Control-Allow-Origin"), "");
        EXPECT_EQ(res.Header("Vary"), "");
        auto opt = Serve(engine, "OPTIONS", "/api/v1/items/1",
                         {{"Origin", other}, {"Access-Control-Request-Method", "PUT"}});
        EXPECT_EQ(opt.status, 404);
        EXPECT_EQ(opt.body, "404 page not found");
        EXPECT_EQ(opt.Header("Access-Control-Allow-Origin"), "");
    }
}

TEST_F(Contract, RequestIdIsTakenAndEchoed) {
    // With no debug-id in the request, X-Request-Id supplies the id, and it comes back under both
    // names.
    auto res = Serve(engine, "GET", "/api/v1/items/1", {{"X-Request-Id", "lb-42"}});
    EXPECT_EQ(res.Header("debug-id"), "lb-42");
    EXPECT_EQ(res.Header("X-Request-Id"), "lb-42");
    // debug-id wins; X-Request-Id goes back as sent.
    res = Serve(engine, "GET", "/api/v1/items/1", {{"X-Request-Id", "lb-42"}, {"debug-id", "mine"}});
    EXPECT_EQ(res.Header("debug-id"), "mine");
    EXPECT_EQ(res.Header("X-Request-Id"), "lb-42");
    // A request that sends no X-Request-Id does not get one back.
    EXPECT_EQ(Serve(engine, "GET", "/api/v1/items/1").Header("X-Request-Id"), "");
}

TEST_F(Contract, OutageIs503InBothVersionsInTheVersionsShape) {
    auto original = Serve(engine, "GET", "/api/v1/outage");
    EXPECT_EQ(original.status, 503);
    // Compared as text, so the order of members is fixed for the older version's clients. The code
    // here is the status as a string, where the newer version has database_unavailable.
    EXPECT_EQ(
        original.body,
        R"({"success":false,"data":null,"errors":[{"code":"503","entity":"database","cause":"database unavailable"}]})");
    EXPECT_EQ(original.Header("Retry-After"), "1");
    auto res = Serve(engine, "GET", "/api/v1/outage", {{"Api-Version", "2027-01-01"}, {"debug-id", "o-1"}});
    EXPECT_EQ(res.status, 503);
    EXPECT_EQ(res.Header("Retry-After"), "1");
    EXPECT_EQ(res.Header("Content-Type"), "application/problem+json");
    auto body = Json::parse(res.body);
    EXPECT_EQ(body["code"], "database_unavailable");
    EXPECT_EQ(body["request_id"], "o-1");
}

TEST(Problem, BodyFromAnErrorNamesItsFieldForInputErrors) {
    // The first text, "failed field rules", belongs to the error and stays out of the body; the
    // second argument of Problem is the detail shown to the client. The field name leads to the
    // errors entry, whose message repeats the detail.
    const Problem p(errors::Invalid("failed field rules", "invalid_email", "email"), "E-mail is not valid");
    EXPECT_EQ(p.status, 400);
    // An exact match on text: the members have to keep this order.
    EXPECT_EQ(ProblemBody(p, "r-1"),
              R"({"type":"urn:pos:problem:invalid_email","title":"Bad Request","status":400,)"
              R"("detail":"E-mail is not valid","code":"invalid_email","request_id":"r-1",)"
              R"("errors":[{"field":"email","message":"E-mail is not valid"}]})");
    struct Case {
        ErrorKind kind;
        int status;
    } cases[] = {{ErrorKind::Internal, 500},  {ErrorKind::Invalid, 400},   {ErrorKind::NotFound, 404},
                 {ErrorKind::Conflict, 409},  {ErrorKind::Refused, 422},   {ErrorKind::Unauthenticated, 401},
                 {ErrorKind::Forbidden, 403}, {ErrorKind::Throttled, 429}, {ErrorKind::Unavailable, 503}};
    for (const auto& c : cases) {
        // An empty code is filled in from the kind, so a problem has a code even when its maker
        // gives none.
        const Problem k(c.kind, {}, "x");
        EXPECT_EQ(k.status, c.status);
        EXPECT_EQ(k.code, DefaultCode(c.kind));
        // Without a field the errors member is left out altogether, not sent as an empty list.
        EXPECT_EQ(ProblemBody(k, "r").find("\"errors\""), std::string::npos);
    }
}
