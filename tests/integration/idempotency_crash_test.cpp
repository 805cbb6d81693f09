// Keyed writes across a crash of the server binary: killed while they are in flight, restarted,
// and retried with their keys until each succeeds, every payment and stock change is there once.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <latch>
#include <thread>

#include "support/fixtures.hpp"
#include "support/process.hpp"
#include "support/test_env.hpp"
#include "util/password.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// Port 4000 in a network of this test's own, so it runs beside a server on the machine's.
[[maybe_unused]] const bool kOwnNetwork = EnterPrivateNetwork();

// Both starts of the server read this configuration, so the secret is the same before and after
// the kill, and the token taken at the first login is used again for the retries.
std::string Yaml(const config::Database& db) {
    // A small pool, so that most of the burst is still queued or mid-transaction at the kill.
    return ServerYaml(db,
                      {.max_idle = 4, .max_open = 4, .log_level = "error", .secret = "crash-test-secret"});
}

class IdempotencyCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the turn is taken, so that a skipped run neither waits for port 4000
        // nor fails on it.
        if (Env("POS_TEST_SERVER_BIN").empty()) GTEST_SKIP() << kSkipMarker << "POS_TEST_SERVER_BIN not set";
        turn_.emplace();
        ASSERT_TRUE(turn_->LockOpened());
        ASSERT_TRUE(turn_->PortFree()) << "something else listens on port 4000";
    }
    // Waits up to 20 seconds for the log line, then polls the port up to 200 times at 50 ms, about
    // 10 seconds, as the line alone doesn't prove that connections are accepted. It returns the
    // process even when a wait runs out, after recording a failure for the log line.
    std::unique_ptr<ChildProcess> StartServer(const std::string& dir) {
        auto server = std::make_unique<ChildProcess>(Env("POS_TEST_SERVER_BIN"), dir,
                                                     std::vector<std::string>{"ENV_MODE=local"});
        EXPECT_TRUE(server->WaitForOutput("Server starting on port 4000", 20s)) << server->Stderr();
        for (int i = 0; i < 200 && !PortOpen(4000); ++i) std::this_thread::sleep_for(50ms);
        return server;
    }
    // Returns the first column of the first row, or an empty string when there is no row or the
    // statement failed. A failure is recorded but doesn't stop the test.
    std::string Sql(const std::string& sql, const db::Params& params = {}) {
        auto r = db_.Pool().ExecWrite(sql, params);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message()) << "\n" << sql;
        return r && r->Size() ? (*r)[0].String(0) : std::string();
    }

    // Members are destroyed in reverse order, so the turn on the port is given up before the
    // database object goes.
    FreshDatabase db_;
    std::optional<Port4000Turn> turn_;
};

// One keyed request, kept whole so that the retry sends the same path, body and key as the first
// attempt.
struct Call {
    std::string path, body, key;
    long first = 0;  // the status before the kill; -1 when no answer came
    std::string first_body;
};

}  // namespace

TEST_F(IdempotencyCrashTest, KeyedPaymentsAndAdjustmentsApplyOnceAcrossAKill) {
    // These give 60 + 30 = 90 keyed requests and fix the final stock: 1000 - 60 = 940 of the sold
    // product and 1000 + 3 * 30 = 1090 of the counted one.
    constexpr int kPayments = 60, kAdjustments = 30, kStock = 1000;
    const Uuid org = Uuid::NewV4(), outlet = Uuid::NewV4(), user = Uuid::NewV4(), category = Uuid::NewV4(),
               sold = Uuid::NewV4(), counted = Uuid::NewV4(), cash = Uuid::NewV4();
    auto hash = util::HashPassword("password123");
    ASSERT_TRUE(hash.has_value());
    Sql("INSERT INTO organizations (id, name, plan_type) VALUES ($1, 'Crash shop', 'basic') RETURNING 1",
        {db::P(org)});
    Sql("INSERT INTO outlets (id, organization_id, name, tax_rate) VALUES ($1, $2, 'Till', 0) RETURNING 1",
        {db::P(outlet), db::P(org)});
    Sql("INSERT INTO users (id, organization_id, name, email, password_hash, role) VALUES ($1, $2, 'Admin', "
        "'crash-admin@example.com', $3, 'admin') RETURNING 1",
        {db::P(user), db::P(org), db::P(*hash)});
    Sql("INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, 'Food') RETURNING 1",
        {db::P(category), db::P(org)});
    // Orders touch only the first product and adjustments only the second, so each final quantity
    // checks one kind of write.
    for (const auto& [id, name] : {std::pair{sold, "Soup"}, std::pair{counted, "Flour"}})
        Sql("INSERT INTO products (id, organization_id, category_id, name, price, cost) VALUES ($1, $2, $3, "
            "$4, "
            "5.00, 1.00) RETURNING 1",
            {db::P(id), db::P(org), db::P(category), db::P(name)});
    Sql("INSERT INTO inventory (outlet_id, product_id, quantity) VALUES ($1, $2, $4), ($1, $3, $4) RETURNING "
        "1",
        {db::P(outlet), db::P(sold), db::P(counted), db::P(kStock)});
    Sql("INSERT INTO payment_methods (id, organization_id, name, type) VALUES ($1, $2, 'Cash', 'cash') "
        "RETURNING 1",
        {db::P(cash), db::P(org)});

    auto dir = MakeConfigDir("local", Yaml(db_.Config()));
    auto server = StartServer(dir);
    HttpClient client("http://127.0.0.1:4000");
    auto login =
        client.Post("/api/v1/auth/login", R"({"email":"crash-admin@example.com","password":"password123"})");
    ASSERT_EQ(login.status, 200) << login.body;
    const Headers auth = {{"Authorization", "Bearer " + login.JsonBody()["token"].get<std::string>()}};

    // The orders, unkeyed: one unit of the sold product each, paid in full below.
    std::vector<Call> calls;
    for (int i = 0; i < kPayments; ++i) {
        auto r = client.Post(
            "/api/v1/orders",
            json::Dump(OrderedJson{{"outlet_id", outlet.String()},
                                   {"order_type", "dine_in"},
                                   {"order_items", {{{"product_id", sold.String()}, {"quantity", 1}}}}}),
            auth);
        ASSERT_EQ(r.status, 200) << r.body;
        const std::string order = r.JsonBody()["data"]["id"].get<std::string>();
        // One unit at 5.00 with the outlet's tax rate of 0 makes 5.00 the full price, so a single
        // payment completes the order. The index makes each key distinct, pay-0 to pay-59.
        calls.push_back({"/api/v1/payments",
                         json::Dump(OrderedJson{
                             {"order_id", order}, {"payment_method_id", cash.String()}, {"amount", 5.00}}),
                         fmt::format("pay-{}", i),
                         0,
                         {}});
    }
    for (int i = 0; i < kAdjustments; ++i)
        calls.push_back({"/api/v1/inventory/adjust",
                         json::Dump(OrderedJson{{"product_id", counted.String()},
                                                {"outlet_id", outlet.String()},
                                                {"delta", 3},
                                                {"reason", "delivery"}}),
                         fmt::format("adjust-{}", i),
                         0,
                         {}});

    // Builds a fresh copy for each call; the threads below only read auth.
    auto keyed = [&](const Call& c) {
        Headers h = auth;
        h.emplace_back("Idempotency-Key", c.key);
        return h;
    };
    // All at once; the server is killed once a sixth of them have been answered.
    std::atomic<int> answered{0};
    // The count must equal the number of threads, since each one arrives once and then waits for
    // the rest. With a higher count they would wait forever.
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::thread> threads;
    // Each thread holds a reference to its own element and writes only there, so calls must not
    // grow or be read for results until the threads are joined.
    for (auto& c : calls)
        threads.emplace_back([&, &c = c] {
            HttpClient mine("http://127.0.0.1:4000");
            start.arrive_and_wait();
            auto r = mine.Post(c.path, c.body, keyed(c));
            c.first = r.status;
            c.first_body = r.body;
            if (r.status > 0) answered.fetch_add(1);
        });
    // With 90 calls the wait ends at 90 / 6 = 15 answers of whatever status, or after 2000 rounds
    // of 1 ms, when the kill happens regardless.
    for (int i = 0; i < 2000 && answered.load() < static_cast<int>(calls.size()) / 6; ++i)
        std::this_thread::sleep_for(1ms);
    // SIGKILL can't be caught, so the server gets no chance to finish or undo its open work.
    server->Signal(SIGKILL);
    for (auto& t : threads) t.join();
    // A death by signal is reported as the negative signal number. Waiting here also makes sure
    // the old process is gone before the next one needs the port.
    ASSERT_EQ(server->Wait(10s), -SIGKILL);
    int lost = 0;
    for (const auto& c : calls) lost += c.first <= 0;
    // Without at least one unanswered request the retries would only show replays and say nothing
    // about interrupted work.
    EXPECT_GT(lost, 0) << "the kill came after every request had been answered";

    server = StartServer(dir);
    int replayed = 0;
    for (const auto& c : calls) {
        SCOPED_TRACE(c.key);
        HttpResponse r;
        // A request cut off by the kill may still hold its key a moment (409), until its
        // transaction is rolled back.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Up to 100 attempts, 100 ms apart, give each key about 10 seconds. If none succeeds,
            // the last answer reaches the assertion below and is printed.
            r = client.Post(c.path, c.body, keyed(c));
            if (r.status >= 200 && r.status < 300) break;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_EQ(r.status, 200) << r.body;
        replayed += r.Header("Idempotent-Replayed") == "true";
        // A call answered with 200 must be replayed word for word. For an unanswered one both
        // outcomes are valid: its work was committed and is replayed, or it was rolled back and
        // runs now.
        if (c.first == 200) {
            EXPECT_EQ(r.Header("Idempotent-Replayed"), "true");
            EXPECT_EQ(r.body, c.first_body);
        }
    }
    std::cout << calls.size() << " keyed requests: " << lost << " without an answer at the kill, " << replayed
              << " replayed afterwards\n";

    // Counts the orders that break the rule of exactly one payment and a completed status, so both
    // a lost and a doubled payment show up.
    EXPECT_EQ(
        Sql("SELECT count(*) FROM orders o WHERE organization_id = $1 AND ((SELECT count(*) FROM payments p "
            "WHERE p.order_id = o.id) <> 1 OR payment_status <> 'completed')",
            {db::P(org)}),
        "0");
    EXPECT_EQ(Sql("SELECT count(*) FROM payments"), std::to_string(kPayments));
    EXPECT_EQ(Sql("SELECT quantity::text FROM inventory WHERE product_id = $1", {db::P(sold)}),
              std::to_string(kStock - kPayments));
    // A lost adjustment would leave 1087 and a doubled one 1093, instead of 1090.
    EXPECT_EQ(Sql("SELECT quantity::text FROM inventory WHERE product_id = $1", {db::P(counted)}),
              std::to_string(kStock + 3 * kAdjustments));
    // One row for each key, 90 in all: the retries must reuse a key's row, not add another.
    EXPECT_EQ(Sql("SELECT count(*) FROM idempotency_keys WHERE organization_id = $1", {db::P(org)}),
              std::to_string(calls.size()));
    // Unlike the kill, SIGTERM asks for an orderly stop, which has to end with exit code 0 within
    // 35 seconds.
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(35s), 0);
}
