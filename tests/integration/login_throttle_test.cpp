// Password guessing is slowed down: per (e-mail, address) and per address for logins, per
// (user, address) for the current password of a password change; shared by every instance on
// the database, cleared by a success, answered 429 with Retry-After in either version.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/test_env.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// Loopback is the trusted proxy, so each case speaks from an address of its own.
void Configure(config::Config& c) {
    c.server.TrustedProxies = {"127.0.0.1"};
    c.auth_rules.LoginFailuresPerAccount = 3;
    c.auth_rules.LoginFailuresPerAddress = 6;
    c.metrics.ListenAddress = "127.0.0.1:0";
}

int LoginStatus(HttpClient& client, const std::string& email, const std::string& password,
                const std::string& from, HttpResponse* out = nullptr, const Headers& extra = {}) {
    Headers h = {{"X-Forwarded-For", from}};
    h.insert(h.end(), extra.begin(), extra.end());
    auto r = client.Post("/api/v1/auth/login",
                         json::Dump(OrderedJson{{"email", email}, {"password", password}}), h);
    if (out) *out = r;
    return static_cast<int>(r.status);
}

}  // namespace

TEST(LoginThrottle, PairsAndAddressesAreHeldBackAcrossInstancesUntilASuccessClearsThePair) {
    if (!HaveDatabase()) GTEST_SKIP() << kSkipMarker << "no database";
    CaptureStdout log;
    TestServer first({}, "info", Configure);
    // A second instance on the same database.
    config::Config second_config = first.Config();
    auto second_pool =
        std::make_shared<db::Pool>(second_config.database.DSN(), db::PoolOptions{8, 4, {}, 200ms});
    app::App second(second_pool);
    ASSERT_TRUE(second.Initialize(second_config).has_value());
    ASSERT_FALSE(second.Listen("127.0.0.1", 0));
    HttpClient a(first.BaseUrl());
    HttpClient b("http://127.0.0.1:" + std::to_string(second.Port()));

    const SeededTenant tenant = SeedTenant(first);
    const SeededUser user = SeedUser(first, tenant.organization_id, "manager", "right-pass-1", {}, false);
    const std::string secret = "wrong-pass-77";

    // Per pair: three failures on either instance, then 429 on both, even for the right password.
    EXPECT_EQ(LoginStatus(a, user.email, secret, "10.1.0.1"), 401);
    EXPECT_EQ(LoginStatus(b, user.email, secret, "10.1.0.1"), 401);
    EXPECT_EQ(LoginStatus(a, user.email, secret, "10.1.0.1"), 401);
    HttpResponse held;
    EXPECT_EQ(LoginStatus(b, user.email, "right-pass-1", "10.1.0.1", &held), 429);
    const int retry = std::stoi(held.Header("Retry-After").empty() ? "0" : held.Header("Retry-After"));
    EXPECT_GT(retry, 880);
    EXPECT_LE(retry, 900);
    EXPECT_EQ(
        held.body,
        R"({"error":"too_many_requests","message":"Too many failed attempts; try again later","code":429})");
    EXPECT_EQ(LoginStatus(a, user.email, "right-pass-1", "10.1.0.1", &held, {{"Api-Version", "2027-01-01"}}),
              429);
    EXPECT_EQ(held.Header("Content-Type"), "application/problem+json");
    EXPECT_EQ(held.JsonBody()["code"], "too_many_attempts");
    EXPECT_EQ(held.JsonBody()["status"], 429);
    EXPECT_FALSE(held.Header("Retry-After").empty());
    // The same account from another address, and the e-mail in other letters from the first.
    EXPECT_EQ(LoginStatus(a, user.email, "right-pass-1", "10.1.0.2"), 200);
    std::string upper = user.email;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(LoginStatus(a, upper, "right-pass-1", "10.1.0.1"), 429);

    // A success clears its pair: two failures, a success, two more failures, and it still opens.
    for (const char* pass : {"x-1", "x-2", "right-pass-1", "x-3", "x-4", "right-pass-1"})
        EXPECT_EQ(LoginStatus(pass[0] == 'x' ? a : b, user.email, pass, "10.1.0.3"),
                  pass[0] == 'x' ? 401 : 200)
            << pass;

    // Per address: six failures over many e-mails, then every login from it waits.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(
            LoginStatus(i % 2 ? a : b, "nobody-" + std::to_string(i) + "@example.com", secret, "10.1.0.4"),
            401);
    EXPECT_EQ(LoginStatus(a, user.email, "right-pass-1", "10.1.0.4"), 429);
    EXPECT_EQ(LoginStatus(b, user.email, "right-pass-1", "10.1.0.5"), 200);

    // The current password of a password change, per (user, address).
    const std::string token = Login(first, user.email, "right-pass-1");
    const std::string path = "/api/v1/users/" + user.id.String() + "/password";
    const auto change = [&](HttpClient& via, const std::string& current, const std::string& from) {
        return via
            .Put(path,
                 json::Dump(OrderedJson{{"current_password", current}, {"new_password", "next-pass-1"}}),
                 {{"Authorization", "Bearer " + token}, {"X-Forwarded-For", from}})
            .status;
    };
    for (int i = 0; i < 3; ++i) EXPECT_NE(change(i % 2 ? a : b, secret, "10.1.0.6"), 200);
    EXPECT_EQ(change(a, "right-pass-1", "10.1.0.6"), 429);
    EXPECT_EQ(change(b, "right-pass-1", "10.1.0.7"), 200);

    // Counted in /metrics, logged without the password.
    HttpClient scraper("http://127.0.0.1:" + std::to_string(first.MetricsPort()));
    const std::string metrics = scraper.Get("/metrics").body;
    EXPECT_NE(metrics.find("pos_auth_throttled_total{scope=\"login\"} 3\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("pos_auth_throttled_total{scope=\"password\"} 1\n"), std::string::npos) << metrics;
    EXPECT_TRUE(second.Shutdown(5s));
    const std::string text = log.Text();
    EXPECT_NE(text.find("attempt throttled"), std::string::npos);
    EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find("right-pass-1"), std::string::npos);
}
