// Login, tokens and the guards, through HTTP against the real database.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "support/fixtures.hpp"
#include "util/jwt.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Checks what a token is worth at the login, token and role-guarded routes when it is forged, when
// it ages and when its owner changes. One server and one seeded organization serve the whole
// suite, so a test that alters a user seeds its own and leaves the shared admin alone. Tokens come
// from seeding, from a real login, or from Forge, which signs chosen claims to reach states a
// login would not give. Requests go out through client_, and the status and wording of the answer
// tell which check refused; some setups write to the database directly, past the API.
class AuthTest : public ::testing::Test {
protected:
    // The server comes first because SeedTenant works on it. gtest runs this once before the first
    // test, so rows one test leaves behind are still there for the next.
    static void SetUpTestSuite() {
        server_ = new TestServer();
        tenant_ = new SeededTenant(SeedTenant(*server_));
    }
    static void TearDownTestSuite() {
        // Released in the reverse order of creation, since the tenant was seeded on this server.
        delete tenant_;
        delete server_;
    }
    static TestServer* server_;
    static SeededTenant* tenant_;

    // gtest builds a new fixture object for each test, so each test has its own client. The
    // initializer dereferences server_, which works because SetUpTestSuite has run before the
    // first fixture is built.
    std::unique_ptr<HttpClient> client_ = server_->Client();

    // A token with our secret but claims and algorithm of the test's choosing.
    static std::string Forge(const SeededUser& u, const std::string& alg, int64_t exp_offset,
                             int64_t nbf_offset, const std::string& role, const std::string& secret = "") {
        // Both offsets count in seconds from this moment: an exp_offset of -10 gives a token that
        // ended ten seconds ago, an nbf_offset of 600 one that starts in ten minutes. The clock is
        // cut to whole seconds, so the real lifetime can be up to a second shorter than
        // exp_offset.
        int64_t now = static_cast<int64_t>(util::jwt::NowSeconds());
        OrderedJson claims = {{"user_id", u.id.String()},
                              {"email", u.email},
                              {"role", role},
                              {"organization_id", tenant_->organization_id.String()},
                              {"iss", "brivel-pos"},
                              {"sub", u.id.String()},
                              {"exp", now + exp_offset},
                              {"nbf", now + nbf_offset},
                              {"iat", now}};
        // An empty secret stands for the server's own, so the signature is good unless a test
        // passes another one. The dereference needs a result, so alg has to be one that Sign
        // supports.
        return *util::jwt::Sign(claims, secret.empty() ? server_->Config().jwt.token.Secret : secret, alg);
    }
    static Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
};
TestServer* AuthTest::server_ = nullptr;
SeededTenant* AuthTest::tenant_ = nullptr;

}  // namespace

// A correctly signed token that never expires is refused wherever a token is read.
TEST_F(AuthTest, TokenWithoutExpiryIsRefused) {
    const auto& admin = tenant_->admin;
    int64_t now = static_cast<int64_t>(util::jwt::NowSeconds());
    // Written out by hand because Forge puts an exp in whatever it signs. The other claims match
    // Forge's, with nbf and iat ten seconds back, so the absent exp is the one thing left to
    // refuse.
    OrderedJson claims = {{"user_id", admin.id.String()},
                          {"email", admin.email},
                          {"role", admin.role},
                          {"organization_id", tenant_->organization_id.String()},
                          {"iss", "brivel-pos"},
                          {"sub", admin.id.String()},
                          {"nbf", now - 10},
                          {"iat", now - 10}};
    auto token = Bearer(*util::jwt::Sign(claims, server_->Config().jwt.token.Secret));
    auto guarded = client_->Get("/api/v1/users", token);
    // The guard answers with one fixed wording whatever is wrong with the token, while the token
    // endpoints below give the reason.
    EXPECT_EQ(guarded.status, 401);
    EXPECT_EQ(guarded.JsonBody()["message"], "Invalid or expired token");
    for (const char* path : {"/api/v1/auth/validate", "/api/v1/auth/profile"}) {
        auto r = client_->Get(path, token);
        EXPECT_EQ(r.status, 401) << path;
        EXPECT_EQ(
            r.JsonBody()["message"],
            "invalid token: token has invalid claims: token is missing required claim: exp claim is required")
            << path;
    }
    EXPECT_EQ(client_->Post("/api/v1/auth/refresh", "", token).status, 401);
    // What this server issues always carries it.
    auto issued = util::jwt::Verify(admin.token, server_->Config().jwt.token.Secret, util::jwt::NowSeconds());
    // Has to stop the test here, as the next line dereferences the result.
    ASSERT_TRUE(issued.has_value());
    EXPECT_TRUE((*issued)["exp"].is_number_integer());
}

TEST_F(AuthTest, LoginAnswersTokenExpiryAndUser) {
    const auto& admin = tenant_->admin;
    // The key is sent as "EMAIL" on purpose: the body is bound without regard to the case of its
    // keys.
    auto r = client_->Post("/api/v1/auth/login",
                           json::Dump(OrderedJson{{"EMAIL", admin.email}, {"password", admin.password}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // Parsed as OrderedJson, which keeps the keys as they were sent, so the comparison below
    // checks their order as well as their names.
    auto j = OrderedJson::parse(r.body);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "expires_at", "user"}));
    EXPECT_EQ(j["user"]["email"], admin.email);
    EXPECT_FALSE(j["user"].contains("password_hash"));
    // "$2b$" opens a bcrypt hash, so this catches a leaked hash under whatever key, where the line
    // above looks at one name.
    EXPECT_EQ(r.body.find("$2b$"), std::string::npos);
    auto validate = client_->Get("/api/v1/auth/validate", Bearer(j["token"]));
    EXPECT_EQ(validate.status, 200);
    EXPECT_EQ(validate.JsonBody()["id"], admin.id.String());
}

TEST_F(AuthTest, LoginFailures) {
    auto inactive =
        SeedUser(*server_, tenant_->organization_id, "cashier", "password123", std::nullopt, false);
    // Deactivated by SQL rather than through the API, so the case depends on the stored flag
    // alone.
    ASSERT_TRUE(
        server_->Pool().ExecWrite("UPDATE users SET is_active = false WHERE id = $1", {db::P(inactive.id)}));
    std::string upper = tenant_->admin.email;
    // The inner cast matters: std::toupper is undefined for a negative char. The upper-cased
    // address has to miss the account, which shows that the email is matched by case even though
    // the password sent with it is right.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The cases follow the order of the checks: a readable body, an email that is not just blanks,
    // a password, then the account. The last one sends "anything", which is not the seeded
    // password, and still hears of the deactivation, so the account's state is looked at before
    // the password. A wrong password and an unmatched email get the same body, so the answer does
    // not tell which of them failed.
    struct Case {
        std::string body;
        int status;
        std::string want;
    } cases[] = {
        {"", 400,
         R"({"error":"validation_error","message":"Invalid request body","details":{"entity":"auth_handler","error_code":"303"},"code":400})"},
        {R"({"email":"  ","password":"x"})", 400,
         R"({"error":"validation_error","message":"Email is required","details":{"entity":"auth_handler","error_code":"303"},"code":400})"},
        {R"({"email":"a@b.co"})", 400,
         R"({"error":"validation_error","message":"Password is required","details":{"entity":"auth_handler","error_code":"303"},"code":400})"},
        {json::Dump(OrderedJson{{"email", tenant_->admin.email}, {"password", "wrong-password"}}), 401,
         R"({"error":"error","message":"invalid credentials","code":401})"},
        {json::Dump(OrderedJson{{"email", upper}, {"password", tenant_->admin.password}}), 401,
         R"({"error":"error","message":"invalid credentials","code":401})"},
        {json::Dump(OrderedJson{{"email", inactive.email}, {"password", "anything"}}), 401,
         R"({"error":"error","message":"user account is deactivated","code":401})"},
    };
    for (const auto& c : cases) {
        auto r = client_->Post("/api/v1/auth/login", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, c.want) << c.body;
    }
}

TEST_F(AuthTest, TokenEndpointsAndTheirFailures) {
    // A manager, because the test later needs a role that the guard on /api/v1/users lets through.
    auto user = SeedUser(*server_, tenant_->organization_id, "manager");
    auto refresh = client_->Post("/api/v1/auth/refresh", "", user.Auth());
    ASSERT_EQ(refresh.status, 200) << refresh.body;
    EXPECT_FALSE(refresh.JsonBody()["token"].get<std::string>().empty());
    EXPECT_EQ(client_->Get("/api/v1/auth/profile", user.Auth()).JsonBody()["email"], user.email);

    // logout checks the token but revokes nothing
    auto logout = client_->Post("/api/v1/auth/logout", "", user.Auth());
    EXPECT_EQ(logout.status, 200);
    EXPECT_EQ(logout.body, R"({"message":"Successfully logged out"})");
    EXPECT_EQ(client_->Get("/api/v1/users", user.Auth()).status, 200);

    // Each forged token breaks one rule. With offsets -10 and -100 the window has opened and
    // closed, so expiry is the complaint; with 3600 and 600 it ends in an hour but opens in ten
    // minutes, so it is not valid yet. A scheme spelled "bearer" in lower case counts as no token
    // at all.
    struct Case {
        Headers headers;
        std::string message_prefix;
    } cases[] = {
        {{}, "Token is required"},
        {{{"Authorization", "bearer " + user.token}}, "Token is required"},
        {Bearer(Forge(user, "HS256", 3600, 0, "manager", "another-secret")),
         "invalid token: token signature is invalid"},
        {Bearer(Forge(user, "HS256", -10, -100, "manager")),
         "invalid token: token has invalid claims: token is expired"},
        {Bearer(Forge(user, "HS256", 3600, 600, "manager")),
         "invalid token: token has invalid claims: token is not valid yet"},
        {Bearer("not.a.token"), "invalid token: token is malformed"},
    };
    for (const char* path : {"/api/v1/auth/validate", "/api/v1/auth/profile"}) {
        for (const auto& c : cases) {
            auto r = client_->Get(path, c.headers);
            EXPECT_EQ(r.status, 401) << path << " " << c.message_prefix;
            std::string msg = r.JsonBody()["message"];
            // With 0 as the start position rfind tries that position alone, so a result of 0 means
            // the message begins with the prefix; what follows it is left open.
            EXPECT_EQ(msg.rfind(c.message_prefix, 0), 0u) << path << ": " << msg;
            EXPECT_EQ(r.JsonBody()["error"], "error");
        }
    }
    // Logout and refresh read the token themselves too: an expired one can be neither logged out
    // nor exchanged for a new one.
    auto none = client_->Post("/api/v1/auth/logout", "", Bearer(Forge(user, "HS256", -10, -100, "manager")));
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(
        client_->Post("/api/v1/auth/refresh", "", Bearer(Forge(user, "HS256", -10, -100, "manager"))).status,
        401);
}

TEST_F(AuthTest, GuardUsesTheStoredUserNotTheTokenClaims) {
    auto cashier = SeedUser(*server_, tenant_->organization_id, "cashier");
    // HS512 with our secret is accepted; the role claim says admin, the stored role is cashier.
    auto forged = Forge(cashier, "HS512", 3600, 0, "admin");
    // Validate asks for a good token and an active user but for no role, so the false role claim
    // does no harm here.
    EXPECT_EQ(client_->Get("/api/v1/auth/validate", Bearer(forged)).status, 200);
    auto r = client_->Get("/api/v1/users", Bearer(forged));
    // 403 and not 401: the token itself was accepted, and the stored role then decided.
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(
        r.body,
        R"({"error":"auth_error","message":"Insufficient permissions","details":{"entity":"auth_handler"},"code":403})");

    // alg none and RSA are refused by the guard too
    std::string body = forged.substr(forged.find('.') + 1);
    // Leaves the payload alone: from "h.p.s" the line above made "p.s", and this cuts it to "p".
    // The claims therefore stay acceptable, and the header put in front of them is what gets
    // refused.
    body = body.substr(0, body.find('.'));
    for (const char* alg : {"none", "RS256"}) {
        // Doubled braces are fmt's escape for single ones, so "none" gives
        // {"alg":"none","typ":"JWT"}.
        std::string header = util::jwt::Base64UrlEncode(fmt::format(R"({{"alg":"{}","typ":"JWT"}})", alg));
        auto g = client_->Get("/api/v1/users", Bearer(header + "." + body + ".sig"));
        EXPECT_EQ(g.status, 401) << alg;
        EXPECT_EQ(g.JsonBody()["message"], "Invalid or expired token");
        // The signature "sig" is wrong as well, yet the message is about the signing method, so
        // the algorithm is checked before the signature.
        auto v = client_->Get("/api/v1/auth/validate", Bearer(header + "." + body + ".sig"));
        EXPECT_NE(v.JsonBody()["message"].get<std::string>().find("unexpected signing method"),
                  std::string::npos);
    }
}

TEST_F(AuthTest, DeactivationAndDeletionTakeEffectOnTheNextRequest) {
    // The token seeded here is used to the end of the test with no new login, so each change in
    // the answers comes from the stored user.
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    EXPECT_EQ(client_->Get("/api/v1/users", manager.Auth()).status, 200);
    auto off =
        client_->Put("/api/v1/users/" + manager.id.String() + "/deactivate", "", tenant_->admin.Auth());
    ASSERT_EQ(off.status, 200) << off.body;
    auto guarded = client_->Get("/api/v1/users", manager.Auth());
    EXPECT_EQ(guarded.status, 401);
    EXPECT_EQ(
        guarded.body,
        R"({"error":"auth_error","message":"Invalid or expired token","details":{"entity":"auth_handler"},"code":401})");
    // While the account is inactive the answer names the deactivation, although deactivating also
    // revokes older tokens; the revoked wording appears once the user is active again.
    EXPECT_EQ(client_->Get("/api/v1/auth/profile", manager.Auth()).JsonBody()["message"],
              "user account is deactivated");
    // Logout looks at the token and not at the account, so a deactivated user can still log out.
    EXPECT_EQ(client_->Post("/api/v1/auth/logout", "", manager.Auth()).status, 200);

    ASSERT_EQ(client_->Delete("/api/v1/users/" + manager.id.String(), tenant_->admin.Auth()).status, 200);
    EXPECT_EQ(client_->Get("/api/v1/auth/validate", manager.Auth()).JsonBody()["message"],
              "user not found: record not found");
    EXPECT_EQ(client_->Get("/api/v1/users", manager.Auth()).status, 401);
}

TEST_F(AuthTest, RoleGuardsHaveNoHierarchy) {
    auto cashier = SeedUser(*server_, tenant_->organization_id, "cashier");
    auto superadmin = SeedUser(*server_, tenant_->organization_id, "superadmin");
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    // A null user sends no token. The roles are matched one by one: superadmin passes on the
    // organization list but is refused on users, products and outlets, where a higher rank would
    // have let it in.
    struct Case {
        const SeededUser* user;
        const char* method;
        std::string path;
        int status;
    } cases[] = {
        {nullptr, "GET", "/api/v1/users", 401},
        {nullptr, "GET", "/api/v1/organizations", 401},
        {nullptr, "POST", "/api/v1/organizations", 400},  // sign-up needs no token
        {&manager, "GET", "/api/v1/organizations", 403},
        {&tenant_->admin, "GET", "/api/v1/organizations", 403},
        {&superadmin, "GET", "/api/v1/organizations", 200},
        {&superadmin, "GET", "/api/v1/users", 403},
        {&superadmin, "GET", "/api/v1/outlets/list", 403},
        {&cashier, "GET", "/api/v1/outlets/list", 403},
        {&superadmin, "GET", "/api/v1/products", 403},
        {&cashier, "GET", "/api/v1/categories", 403},
        {&cashier, "GET", "/api/v1/customers/default", 403},
        {&manager, "GET", "/api/v1/products", 200},
        {&superadmin, "PUT", "/api/v1/users/" + cashier.id.String() + "/activate", 403},
        {&cashier, "GET", "/api/v1/users/" + cashier.id.String(), 403},
        {&manager, "GET", "/api/v1/users/" + cashier.id.String(), 200},
    };
    for (const auto& c : cases) {
        // No case sends a body. That is why the anonymous sign-up expects 400: the request got
        // past the guards and failed on its content.
        auto r = client_->Request(c.method, c.path, "", c.user ? c.user->Auth() : Headers{});
        EXPECT_EQ(r.status, c.status)
            << (c.user ? c.user->role : "anonymous") << " " << c.path << " " << r.body;
    }
    // A missing token has its own wording, unlike the "Invalid or expired token" given for one
    // that was refused.
    auto missing = client_->Get("/api/v1/users");
    EXPECT_EQ(
        missing.body,
        R"({"error":"auth_error","message":"Authorization token is required","details":{"entity":"auth_handler"},"code":401})");
    // a cashier may still change a password
    auto change =
        client_->Put("/api/v1/users/" + cashier.id.String() + "/password",
                     R"({"current_password":"password123","new_password":"new-password-1"})", cashier.Auth());
    // Kept near the end because a new password ends the token that cashier.Auth() sends.
    EXPECT_EQ(change.status, 200) << change.body;
    // A known path with the wrong method is answered like an unknown one, in plain text and not
    // JSON.
    EXPECT_EQ(client_->Request("DELETE", "/api/v1/auth/login").body, "404 page not found");
}

// A read-only request may start on the caller as this server thread last read it; whatever
// changed since must still decide the answer, whether or not the handler reaches the database.
TEST_F(AuthTest, ChangesToTheCallerDecideRequestsStartedOnItsEarlierRow) {
    auto user = SeedUser(*server_, tenant_->organization_id, "cashier");
    // Writes straight to the table, so no API code runs that could tell the server about the
    // change. It also leaves older tokens working, unlike a role change made through the API,
    // which is why one token can serve the whole test. A failed ASSERT inside the lambda ends the
    // lambda, not the test.
    auto set = [&](const char* sql) { ASSERT_TRUE(server_->Pool().ExecWrite(sql, {db::P(user.id)})); };
    auto products = [&] { return client_->Get("/api/v1/products", user.Auth()).status; };
    // The id cannot be parsed, so the handler answers without a database read of its own that
    // could reveal a changed caller.
    auto malformed = [&] { return client_->Get("/api/v1/products/not-a-uuid", user.Auth()).status; };

    EXPECT_EQ(products(), 403);  // refused by the role guard, before any handler read
    set("UPDATE users SET role = 'manager' WHERE id = $1");
    // Asked twice: the first request reads the caller's new row, and the second may then start
    // from that remembered row.
    EXPECT_EQ(products(), 200);
    EXPECT_EQ(products(), 200);
    const int bad_id = malformed();
    // Any 4xx will do, as 400 / 100 is 4; the exact status is kept and compared once the manager
    // role is restored.
    EXPECT_EQ(bad_id / 100, 4);
    set("UPDATE users SET is_active = false WHERE id = $1");
    EXPECT_EQ(products(), 401);  // the handler's reads were under way on the earlier row
    // Has to be 401 and not bad_id: the caller's present state outranks the handler's complaint
    // about the path.
    EXPECT_EQ(malformed(), 401);
    set("UPDATE users SET is_active = true, role = 'cashier' WHERE id = $1");
    EXPECT_EQ(products(), 403);
    set("UPDATE users SET role = 'manager' WHERE id = $1");
    EXPECT_EQ(malformed(), bad_id);
    set("DELETE FROM users WHERE id = $1");
    // A deleted caller leaves no row at all, and the remembered one must not stand in for it.
    EXPECT_EQ(products(), 401);
}

// A token verified once is remembered; its time window must still be checked on every use.
TEST_F(AuthTest, ARememberedTokenStillExpires) {
    auto user = SeedUser(*server_, tenant_->organization_id, "manager");
    // Forge cuts the clock to whole seconds: signed at 100.9 the token ends at 102, signed at
    // 100.0 also at 102. It therefore has one to two seconds left for the two requests below, and
    // has ended 2.1 seconds later in both cases.
    auto token = Bearer(Forge(user, "HS256", 2, 0, "manager"));
    // One use on a token endpoint and one on a guarded route, so both have seen the token before
    // it runs out.
    EXPECT_EQ(client_->Get("/api/v1/auth/validate", token).status, 200);
    EXPECT_EQ(client_->Get("/api/v1/users", token).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    auto r = client_->Get("/api/v1/auth/validate", token);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.JsonBody()["message"], "invalid token: token has invalid claims: token is expired");
    EXPECT_EQ(client_->Get("/api/v1/users", token).status, 401);
}

// A new password, a role change or a deactivation ends every token issued before it, on the
// guarded routes and the token endpoints alike; other changes leave tokens alone. A token
// issued after the change works.
TEST_F(AuthTest, TokensIssuedBeforeANewPasswordRoleOrDeactivationStopWorking) {
    auto admin = tenant_->admin.Auth();
    struct Case {
        const char* change;
        // Returns the last answer of the change, or the first one that failed, so that the ASSERT
        // in the loop shows what went wrong.
        std::function<HttpResponse(const SeededUser&)> apply;
        bool revokes;
    } cases[] = {
        {"new password",
         [&](const SeededUser& u) {
             // Made with the user's own token, so the request ends the very token that carried it;
             // the other cases act as admin.
             return client_->Put("/api/v1/users/" + u.id.String() + "/password",
                                 R"({"current_password":"password123","new_password":"password456"})",
                                 u.Auth());
         },
         true},
        {"role change",
         [&](const SeededUser& u) {
             return client_->Put("/api/v1/users/" + u.id.String(), R"({"role":"waiter"})", admin);
         },
         true},
        {"deactivation, then activation",
         [&](const SeededUser& u) {
             auto off = client_->Put("/api/v1/users/" + u.id.String() + "/deactivate", "", admin);
             if (off.status != 200) return off;
             // The user has to end up active. Otherwise the old token would be refused for the
             // deactivation, and the test would not show that it was revoked.
             return client_->Put("/api/v1/users/" + u.id.String() + "/activate", "", admin);
         },
         true},
        {"update to inactive, then activation",
         [&](const SeededUser& u) {
             // The same change through the general update route, which has to revoke tokens just
             // as the dedicated one does.
             auto off = client_->Put("/api/v1/users/" + u.id.String(), R"({"is_active":false})", admin);
             if (off.status != 200) return off;
             return client_->Put("/api/v1/users/" + u.id.String() + "/activate", "", admin);
         },
         true},
        {"rename and the same role again",
         [&](const SeededUser& u) {
             // The seeded role is already "manager", so sending it again changes nothing: a role
             // field in the body is not in itself a role change.
             return client_->Put("/api/v1/users/" + u.id.String(), R"({"name":"Renamed","role":"manager"})",
                                 admin);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A new user for each case, so that no case inherits another's password, role or revoked
        // tokens.
        auto user = SeedUser(*server_, tenant_->organization_id, "manager");
        auto old = user.Auth();
        // Shows that the token was good before the change, and gives the server the chance to
        // remember it; the revocation must win over that.
        ASSERT_EQ(client_->Get("/api/v1/auth/validate", old).status, 200);
        auto applied = c.apply(user);
        ASSERT_EQ(applied.status, 200) << applied.body;
        if (!c.revokes) {
            EXPECT_EQ(client_->Get("/api/v1/auth/validate", old).status, 200);
            EXPECT_EQ(client_->Get("/api/v1/users", old).status, 200);
            continue;
        }
        for (const char* path : {"/api/v1/auth/validate", "/api/v1/auth/profile"}) {
            auto r = client_->Get(path, old);
            EXPECT_EQ(r.status, 401) << path;
            EXPECT_EQ(r.body,
                      R"({"error":"error","message":"invalid token: token has been revoked","code":401})")
                << path;
        }
        EXPECT_EQ(client_->Post("/api/v1/auth/refresh", "", old).status, 401);
        // A cashier may use this route too, so the 401 is not about the role, and the guard's
        // wording shows that the empty body was not what failed.
        auto guarded = client_->Put("/api/v1/users/" + user.id.String() + "/password", "{}", old);
        EXPECT_EQ(guarded.status, 401);
        EXPECT_EQ(guarded.JsonBody()["message"], "Invalid or expired token");

        // Wrapped in std::string to compare the text; two const char* would be compared by
        // address. Just the first case leaves the user with another password.
        const std::string password = std::string(c.change) == "new password" ? "password456" : user.password;
        auto fresh = Bearer(Login(*server_, user.email, password));
        EXPECT_EQ(client_->Get("/api/v1/auth/validate", fresh).status, 200);
        // A refreshed token has to carry the user's current version, or it would be refused like
        // the old ones.
        auto refreshed = client_->Post("/api/v1/auth/refresh", "", fresh);
        ASSERT_EQ(refreshed.status, 200);
        EXPECT_EQ(client_->Get("/api/v1/auth/validate", Bearer(refreshed.JsonBody()["token"])).status, 200);
    }
}

// Tokens carry a version rather than being compared by time: `iat` has whole seconds, and a
// token issued in the same second as the change, just after it, must work.
TEST_F(AuthTest, ATokenIssuedInTheSecondOfTheChangeWorks) {
    auto user = SeedUser(*server_, tenant_->organization_id, "manager", "password123", std::nullopt, false);
    auto iat = [](const std::string& token) {
        // Verify is given the token, the secret and the time but no user, so the iat of a revoked
        // token can still be read here. A token that fails gives -1.
        auto payload = util::jwt::Verify(token, server_->Config().jwt.token.Secret, util::jwt::NowSeconds());
        return payload ? (*payload)["iat"].get<int64_t>() : -1;
    };
    const char* roles[] = {"cashier", "manager"};
    bool same_second = false;
    // The roles alternate, "cashier" on attempt 0 and "manager" on attempt 1, so each attempt
    // really changes the role and revokes what came before. It repeats up to five times because a
    // slow run can cross into the next second.
    for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
        // Start just after a second begins, so that the three calls fit in it.
        const double now = util::jwt::NowSeconds();
        // At 12.30 this sleeps 0.70 + 0.01 seconds and wakes at about 13.01, which leaves nearly a
        // whole second for the calls.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::ceil(now) - now + 0.01));
        // A new login on each attempt, as the role change of the previous one ended the tokens
        // before it.
        const std::string before = Login(*server_, user.email, user.password);
        auto changed =
            client_->Put("/api/v1/users/" + user.id.String(),
                         json::Dump(OrderedJson{{"role", roles[attempt % 2]}}), tenant_->admin.Auth());
        ASSERT_EQ(changed.status, 200) << changed.body;
        const std::string after = Login(*server_, user.email, user.password);
        same_second = iat(before) == iat(after);
        // These two hold whether or not the second turned, so they are checked on each attempt.
        EXPECT_EQ(client_->Get("/api/v1/auth/validate", Bearer(before)).status, 401);
        EXPECT_EQ(client_->Get("/api/v1/auth/validate", Bearer(after)).status, 200);
    }
    // Without this the test could pass without ever having met the case it is about.
    EXPECT_TRUE(same_second) << "no attempt fitted in one second";
}
