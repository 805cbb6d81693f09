// Webhook deliveries across instances and crashes: two instances on one database send each
// attempt once, and a server killed with deliveries pending delivers every event after a
// restart (at least once, none lost).
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <set>
#include <thread>

#include "support/fixtures.hpp"
#include "support/process.hpp"
#include "support/test_env.hpp"
#include "support/webhook_receiver.hpp"
#include "util/password.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// Port 4000 in a network of this test's own, so it runs beside a server on the machine's.
[[maybe_unused]] const bool kOwnNetwork = EnterPrivateNetwork();

// The "*" asks for all event types. A refusal is recorded as a failure but does not stop the
// caller: with no data object in the answer the id comes back empty.
std::string SubscribeAll(HttpClient& client, const Headers& auth, const std::string& url) {
    auto r =
        client.Post("/api/v1/webhooks", json::Dump(OrderedJson{{"url", url}, {"event_types", {"*"}}}), auth);
    EXPECT_EQ(r.status, 201) << r.body;
    auto d = r.JsonBody()["data"];
    return d.is_object() ? d["id"].get<std::string>() : std::string();
}

// The server puts the same webhook-id on repeated sendings of one event, so a count above 1 shows
// a repeat. Requests with ids a, b, a give {a: 2, b: 1}.
std::map<std::string, int> CountById(const std::vector<ReceivedRequest>& got) {
    std::map<std::string, int> n;
    for (const auto& r : got) ++n[r.Header("webhook-id")];
    return n;
}

}  // namespace

TEST(WebhookInstances, TwoInstancesOnOneDatabaseSendEachAttemptOnce) {
    if (!HaveDatabase()) GTEST_SKIP() << kSkipMarker << "no database";
    // Applied to the first instance, whose configuration the second then copies. Polling every 10
    // ms with up to 16 sendings at once per subscription makes both workers reach for the same
    // rows often, which is the contest this test is about.
    const auto configure = [](config::Config& c) {
        c.webhooks.Deliver = true;
        c.webhooks.PollIntervalInMillisecond = 10;
        c.webhooks.MaxConcurrencyPerSubscription = 16;
    };
    TestServer first({}, "error", configure);
    // The second instance: its own pool and worker on the same database.
    config::Config second_config = first.Config();
    auto second_pool =
        std::make_shared<db::Pool>(second_config.database.DSN(), db::PoolOptions{16, 8, {}, 200ms});
    app::App second(second_pool);
    ASSERT_TRUE(second.Initialize(second_config).has_value());
    // Port 0 lets the system choose a free port, read back below through second.Port(). Here a
    // false result means success, the opposite of Initialize above.
    ASSERT_FALSE(second.Listen("127.0.0.1", 0));

    auto tenant = SeedTenant(first);
    auto client = first.Client();
    // A slow-ish receiver, so both instances have claims in flight at once.
    WebhookReceiver receiver([](size_t, const ReceivedRequest&) {
        // Sent one after another, 60 events would take at least 60 x 20 ms = 1.2 s, long enough
        // for the two workers to overlap.
        std::this_thread::sleep_for(20ms);
        return 200;
    });
    const std::string sub = SubscribeAll(*client, tenant.admin.Auth(), receiver.Url());
    constexpr int kEvents = 60;
    HttpClient other("http://127.0.0.1:" + std::to_string(second.Port()));
    for (int i = 0; i < kEvents; ++i) {
        // Odd events enter through the second instance and even ones through the first, 30 each,
        // so both take requests while both deliver.
        auto& via = i % 2 ? other : *client;
        ASSERT_EQ(via.Post("/api/v1/webhooks/" + sub + "/test", "", tenant.admin.Auth()).status, 202);
    }
    ASSERT_TRUE(receiver.WaitForCount(kEvents, 30s)) << receiver.Requests().size();
    std::this_thread::sleep_for(500ms);  // time for a second sending, were there one
    auto counts = CountById(receiver.Requests());
    // Sixty requests alone prove little: 59 events with one sent twice also make 60. The number of
    // distinct ids catches a lost event, and the loop below catches a doubled one.
    EXPECT_EQ(counts.size(), static_cast<size_t>(kEvents));
    for (const auto& [id, n] : counts) EXPECT_EQ(n, 1) << id;
    // Stopped by hand while the receiver still listens. Locals are destroyed in reverse order, so
    // the receiver would otherwise be gone before this instance.
    EXPECT_TRUE(second.Shutdown(5s));
}

TEST(WebhookCrash, ServerKilledWithDeliveriesPendingDeliversEveryEventAfterRestart) {
    if (Env("POS_TEST_SERVER_BIN").empty()) GTEST_SKIP() << kSkipMarker << "POS_TEST_SERVER_BIN not set";
    // Lives to the end of the test, because the server is started on port 4000 twice and the port
    // must stay this test's in between.
    Port4000Turn turn;
    ASSERT_TRUE(turn.LockOpened());
    ASSERT_TRUE(turn.PortFree()) << "something else listens on port 4000";
    FreshDatabase db;
    const Uuid org = Uuid::NewV4(), outlet = Uuid::NewV4(), user = Uuid::NewV4();
    // Stored with the user below, so that the login over HTTP with the plain password succeeds.
    auto hash = util::HashPassword("password123");
    ASSERT_TRUE(hash.has_value());
    // An ASSERT inside a lambda leaves only the lambda. A failed insert is therefore reported, but
    // the test body runs on.
    const auto sql = [&](const std::string& text, const db::Params& p) {
        auto r = db.Pool().ExecWrite(text, p);
        ASSERT_TRUE(r.has_value()) << r.error().Message();
    };
    sql("INSERT INTO organizations (id, name, plan_type) VALUES ($1, 'Hook shop', 'basic')", {db::P(org)});
    sql("INSERT INTO outlets (id, organization_id, name, tax_rate) VALUES ($1, $2, 'Till', 0)",
        {db::P(outlet), db::P(org)});
    sql("INSERT INTO users (id, organization_id, name, email, password_hash, role) VALUES ($1, $2, 'Admin', "
        "'hook-admin@example.com', $3, 'admin')",
        {db::P(user), db::P(org), db::P(*hash)});

    // A short lease, so the restarted server takes the killed one's claims over quickly.
    const std::string yaml =
        ServerYaml(db.Config(), {.max_idle = 4, .max_open = 8, .log_level = "error"}) +
        "webhooks:\n  secret-key: crash-test-sealing-key\n  allow-private-targets: true\n"
        "  timeout-in-millisecond: 2000\n  lease-in-second: 3\n"
        "  poll-interval-in-millisecond: 50\n  retry-schedule-in-millisecond: \"200\"\n"
        "  max-concurrency-per-subscription: 2\n";
    const auto dir = MakeConfigDir("local", yaml);
    // Used for both the first start and the restart. It waits for the log line and then tries the
    // port up to 200 times at 50 ms, about 10 s. It returns a value, so it can only use EXPECT; an
    // ASSERT needs a void function.
    const auto start = [&] {
        auto s = std::make_unique<ChildProcess>(Env("POS_TEST_SERVER_BIN"), dir,
                                                std::vector<std::string>{"ENV_MODE=local"});
        EXPECT_TRUE(s->WaitForOutput("Server starting on port 4000", 20s)) << s->Stderr();
        for (int i = 0; i < 200 && !PortOpen(4000); ++i) std::this_thread::sleep_for(50ms);
        return s;
    };
    // The receiver belongs to the test process, so its port and its recorded requests outlive the
    // killed server. At 100 ms an answer and two sendings at once, 30 deliveries need about 1.5 s,
    // which leaves work pending when the kill comes.
    WebhookReceiver receiver([](size_t, const ReceivedRequest&) {
        std::this_thread::sleep_for(100ms);
        return 200;
    });
    auto server = start();
    HttpClient client("http://127.0.0.1:4000");
    auto login =
        client.Post("/api/v1/auth/login", R"({"email":"hook-admin@example.com","password":"password123"})");
    ASSERT_EQ(login.status, 200) << login.body;
    const Headers auth = {{"Authorization", "Bearer " + login.JsonBody()["token"].get<std::string>()}};
    const std::string sub = SubscribeAll(client, auth, receiver.Url());
    // Orders made through the API: their history entries are the outbox.
    constexpr int kOrders = 30;
    const Uuid category = Uuid::NewV4(), product = Uuid::NewV4();
    sql("INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, 'Food')",
        {db::P(category), db::P(org)});
    sql("INSERT INTO products (id, organization_id, category_id, name, price, cost) VALUES ($1, $2, $3, "
        "'Soup', "
        "5.00, 1.00)",
        {db::P(product), db::P(org), db::P(category)});
    std::set<std::string> events;
    for (int i = 0; i < kOrders; ++i) {
        auto r = client.Post(
            "/api/v1/orders",
            json::Dump(OrderedJson{{"outlet_id", outlet.String()},
                                   {"order_type", "dine_in"},
                                   {"order_items", {{{"product_id", product.String()}, {"quantity", 1}}}}}),
            auth);
        ASSERT_EQ(r.status, 200) << r.body;
    }
    // Three arrivals show that delivery is under way, with most of the 30 still to come.
    ASSERT_TRUE(receiver.WaitForCount(3, 20s));
    // SIGKILL cannot be caught, so the server gets no chance to finish or release what it has
    // claimed.
    server->Signal(SIGKILL);
    // The process must be gone before the requests are counted and before the next start needs its
    // port.
    ASSERT_TRUE(server->Wait(10s).has_value());
    const size_t before_restart = receiver.Requests().size();
    EXPECT_LT(before_restart, static_cast<size_t>(kOrders)) << "nothing was left pending at the kill";

    server = start();
    // The expected ids are read from the order history itself, one entry for each of the 30
    // orders, and not from what the receiver happened to get.
    auto stored =
        db.Pool().ExecRead("SELECT id::text FROM order_events WHERE organization_id = $1", {db::P(org)});
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->Size(), kOrders);
    for (int i = 0; i < stored->Size(); ++i) events.insert((*stored)[i].String(0));
    // Waiting for 30 requests would not do, since a sending cut off by the kill may be repeated
    // and take the place of a missing event. The ids seen must cover the stored ones, and extra
    // requests are allowed. std::includes needs both ranges sorted, which std::set provides.
    ASSERT_TRUE(receiver.WaitFor(
        [&](const std::vector<ReceivedRequest>& got) {
            std::set<std::string> seen;
            for (const auto& r : got) seen.insert(r.Header("webhook-id"));
            return std::includes(seen.begin(), seen.end(), events.begin(), events.end());
        },
        60s))
        << receiver.Requests().size() << " requests";
    // The killed instance's claims run out and are taken over: every delivery ends up recorded.
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::string succeeded;
    do {
        auto r = db.Pool().ExecRead(
            "SELECT count(*)::text FROM webhook_deliveries WHERE status = 'succeeded'", {});
        // A failed query gives an empty text, which matches no count, so the loop simply tries
        // again until the deadline.
        succeeded = r && r->Size() ? (*r)[0].String(0) : "";
        if (succeeded == std::to_string(kOrders)) break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(succeeded, std::to_string(kOrders));
    server->Signal(SIGTERM);
    // An ordinary stop must end with exit code 0. If the process is still running after 40 s, the
    // empty result does not equal 0 and the check fails as well.
    EXPECT_EQ(server->Wait(40s), 0) << server->Stderr();
}
