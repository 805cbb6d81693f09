// The server's and the guards' own refusals over HTTP: unchanged under the default version,
// problem details under 2027-01-01, each with its Api-Version; CORS and HEAD on a real route.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Sent in the Api-Version request header and expected back unchanged in the same response header.
constexpr const char* kNew = "2027-01-01";

class HttpContract : public TenantSuite<HttpContract> {
public:
    static void Configure(config::Config& c) { c.server.CorsAllowedOrigins = {"https://shop.example"}; }
};

// Takes h by value, so the caller's headers stay as they were. The entries of more go behind those
// of h, and a name present in both is kept twice rather than replaced.
Headers With(Headers h, const Headers& more) {
    h.insert(h.end(), more.begin(), more.end());
    return h;
}

}  // namespace

TEST_F(HttpContract, RefusalsKeepTheirAnswerByDefaultAndAreProblemsUnderTheNewVersion) {
    // The role guard case needs a token that passes authentication but lacks the role, hence a
    // cashier in the same organization as the admin.
    const SeededUser cashier = SeedUser(*server_, tenant_->organization_id, "cashier");
    const Headers admin = tenant_->admin.Auth();
    // The order id is all zeros, yet the case expects the refusal of the key, so the key has to be
    // checked before the order is looked up.
    const std::string payment = R"({"order_id":"00000000-0000-0000-0000-000000000000","amount":1})";
    // Each case holds one request and both of its expected answers. The two statuses differ just
    // for the wrong method, 404 by default and 405 under the new version. The oversized inputs are
    // 2 << 20 = 2097152 bytes of body and 16 << 10 = 16384 bytes of header value.
    struct Case {
        const char* what;
        std::string method, path, body;
        Headers headers;
        int original_status;
        std::string original_body;  // empty: only the status is compared
        int status;
        const char* code;
    } cases[] = {
        {"unknown route",
         "GET",
         "/api/v1/nothing",
         "",
         {},
         404,
         "404 page not found",
         404,
         "route_not_found"},
        {"wrong method",
         "DELETE",
         "/api/v1/auth/login",
         "",
         {},
         404,
         "404 page not found",
         405,
         "method_not_allowed"},
        {"no token",
         "GET",
         "/api/v1/products",
         "",
         {},
         401,
         R"({"error":"auth_error","message":"Authorization token is required","details":{"entity":"auth_handler"},"code":401})",
         401,
         "missing_token"},
        {"bad token",
         "GET",
         "/api/v1/products",
         "",
         {{"Authorization", "Bearer nope"}},
         401,
         R"({"error":"auth_error","message":"Invalid or expired token","details":{"entity":"auth_handler"},"code":401})",
         401,
         "invalid_token"},
        {"role guard", "GET", "/api/v1/users", "", cashier.Auth(), 403,
         R"({"error":"auth_error","message":"Insufficient permissions","details":{"entity":"auth_handler"},"code":403})",
         403, "insufficient_permissions"},
        {"idempotency key", "POST", "/api/v1/payments", payment,
         With(admin, {{"Idempotency-Key", std::string(300, 'k')}}), 400,
         R"({"success":false,"data":null,"errors":[{"code":"invalid_idempotency_key","entity":"idempotency_key","cause":"Idempotency-Key must be 1 to 255 printable ASCII characters"}]})",
         400, "invalid_idempotency_key"},
        {"body too large",
         "POST",
         "/api/v1/auth/login",
         std::string(2 << 20, 'x'),
         {},
         413,
         R"({"success":false,"data":null,"errors":[{"code":"413","entity":"request","cause":"request body too large"}]})",
         413,
         "body_too_large"},
        {"header too large",
         "GET",
         "/health",
         "",
         {{"X-Filler", std::string(16 << 10, 'y')}},
         431,
         "",
         431,
         "header_too_large"},
    };
    for (const auto& c : cases) {
        // Api-Version first: a header cut short by its size still names the version.
        for (const bool fresh : {false, true}) {
            Headers h = fresh ? Headers{{"Api-Version", kNew}, {"debug-id", "contract-1"}} : Headers{};
            // The case's own headers go last, which keeps Api-Version ahead of the 16384 byte
            // X-Filler.
            h = With(h, c.headers);
            auto client = server_->Client();  // refusals may close the connection
            auto r = client->Request(c.method, c.path, c.body, h);
            if (!fresh) {
                EXPECT_EQ(r.status, c.original_status) << c.what << ": " << r.body;
                if (!c.original_body.empty()) {
                    EXPECT_EQ(r.body, c.original_body) << c.what;
                }
                EXPECT_NE(r.Header("Content-Type"), "application/problem+json") << c.what;
                // The request named no version, so this is the default one, reported even on a
                // refusal.
                EXPECT_EQ(r.Header("Api-Version"), "2026-12-21") << c.what;
                continue;
            }
            EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
            EXPECT_EQ(r.Header("Content-Type"), "application/problem+json") << c.what;
            EXPECT_EQ(r.Header("Api-Version"), kNew) << c.what;
            auto body = r.JsonBody();
            // Checked before the fields are looked up by key: a body of another kind is reported
            // with its text, and the loop goes on to the next case.
            if (!body.is_object()) {
                ADD_FAILURE() << c.what << ": not a problem: " << r.body;
                continue;
            }
            EXPECT_EQ(body["code"], c.code) << c.what;
            EXPECT_EQ(body["status"], c.status) << c.what;
            // The type is built from the code, for example urn:pos:problem:route_not_found.
            EXPECT_EQ(body["type"], std::string("urn:pos:problem:") + c.code) << c.what;
            // The debug-id sent with the request comes back twice, as request_id in the body and
            // as a response header.
            EXPECT_EQ(body["request_id"], "contract-1") << c.what;
            EXPECT_EQ(r.Header("debug-id"), "contract-1") << c.what;
            // DELETE on the login route is the one 405 here, and POST is the method that route
            // allows. For the other cases the header has to read as empty.
            EXPECT_EQ(r.Header("Allow"), c.status == 405 ? "POST" : "") << c.what;
            // The idempotency key case is the only one with status 400, so the status is enough to
            // pick it out. Another 400 case would need its own expected field.
            if (c.status == 400) {
                EXPECT_EQ(body["errors"][0]["field"], "Idempotency-Key") << c.what;
            }
        }
    }
}

TEST_F(HttpContract, BrowsersOfListedOriginsGetCorsAndHeadAnswersEveryGetRoute) {
    const Headers admin = tenant_->admin.Auth();
    // A browser sends its preflight without credentials, and so does this request. The same path
    // without a token answers 401 to a GET, so the preflight has to be answered ahead of that
    // guard.
    auto pre =
        client_->Request("OPTIONS", "/api/v1/products", "",
                         {{"Origin", "https://shop.example"},
                          {"Access-Control-Request-Method", "POST"},
                          {"Access-Control-Request-Headers", "authorization, content-type, api-version"}});
    EXPECT_EQ(pre.status, 204);
    EXPECT_EQ(pre.Header("Access-Control-Allow-Origin"), "https://shop.example");
    // In seconds: a browser may reuse the preflight answer for ten minutes.
    EXPECT_EQ(pre.Header("Access-Control-Max-Age"), "600");
    auto listed = client_->Get("/api/v1/products", With(admin, {{"Origin", "https://shop.example"}}));
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.Header("Access-Control-Allow-Origin"), "https://shop.example");
    // The answer depends on the origin, so a cache must not hand the copy made for one origin to
    // another.
    EXPECT_EQ(listed.Header("Vary"), "Origin");
    auto unlisted = client_->Get("/api/v1/products", With(admin, {{"Origin", "https://other.example"}}));
    // An unlisted origin is not refused by the server. The request succeeds, and the browser
    // withholds the answer from the page because the allow header is absent.
    EXPECT_EQ(unlisted.status, 200);
    EXPECT_EQ(unlisted.Header("Access-Control-Allow-Origin"), "");

    for (const char* path : {"/health", "/api/v1/products", "/api/v1/auth/profile", "/openapi.json"}) {
        auto get = client_->Get(path, admin);
        // Sent with the same headers as the GET, whose answer serves as the expected one.
        auto head = client_->Request("HEAD", path, "", admin);
        EXPECT_EQ(head.status, get.status) << path;
        EXPECT_EQ(head.body, "") << path;
        // HEAD announces the size of the body it leaves out: if GET returns 120 bytes, HEAD says
        // 120 and sends none. A route whose body changes length between two calls would fail here,
        // so it doesn't belong in this list.
        EXPECT_EQ(head.Header("Content-Length"), std::to_string(get.body.size())) << path;
        EXPECT_EQ(head.Header("Content-Type"), get.Header("Content-Type")) << path;
    }
}
