// Webhooks through HTTP against the real database and real loopback receivers: subscriptions
// and their refusals, and deliveries as a receiver sees them (order, signatures checked by
// Python's hmac, retries, a hanging receiver, private targets, secret rotation).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/sales_fixtures.hpp"
#include "support/webhook_receiver.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;
using sales::Data;
using sales::ExpectError;

namespace {

// The id goes into the request paths and the secret into the signature checks. Both are empty when
// the answer to the subscription held no data.
struct Subscription {
    std::string id, secret;
};

// Subscribes as the tenant's admin, to all event types unless a list is given. A status other than
// 201 is recorded without ending the test, so a caller may go on with an empty id.
Subscription Subscribe(HttpClient& client, const SeededTenant& t, const std::string& url,
                       const OrderedJson& types = OrderedJson::array({"*"})) {
    auto r = client.Post("/api/v1/webhooks", json::Dump(OrderedJson{{"url", url}, {"event_types", types}}),
                         t.admin.Auth());
    EXPECT_EQ(r.status, 201) << r.body;
    auto d = r.JsonBody()["data"];
    if (!d.is_object()) return {};
    return {d["id"].get<std::string>(), d["secret"].get<std::string>()};
}

// The subscription's deliveries, newest first, once `pred` holds for them (or the timeout passed).
Json DeliveriesWhen(HttpClient& client, const SeededTenant& t, const std::string& id,
                    const std::function<bool(const Json&)>& pred, std::chrono::milliseconds timeout = 15s) {
    Json list;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The list is fetched at least once, whatever the timeout. When time runs out the last list is
    // returned although the condition does not hold, so callers must still check what they got.
    do {
        list = Data(
            client.Get("/api/v1/webhooks/" + id + "/deliveries?limit=100", t.admin.Auth()))["deliveries"];
        if (list.is_array() && pred(list)) return list;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return list;
}

// The size is checked first because an empty list has nothing pending and would otherwise pass
// before the delivery even shows up. A failed delivery counts as done too, so callers check the
// status themselves.
bool AllDone(const Json& list, size_t n) {
    if (list.size() < n) return false;
    for (const auto& d : list)
        if (d["status"] == "pending") return false;
    return true;
}

class WebhookApiTest : public TenantSuite<WebhookApiTest> {};

}  // namespace

// Follows one subscription through its whole life: made, read alone and in the list, changed,
// given a new secret and deleted. Each step uses the id returned by the first.
TEST_F(WebhookApiTest, SubscriptionsAreMadeReadChangedAndRemoved) {
    const auto auth = tenant_->admin.Auth();
    auto made = client_->Post(
        "/api/v1/webhooks",
        R"({"url":"https://example.com/hooks","event_types":["order.created","payment.created"],"description":"books"})",
        auth);
    ASSERT_EQ(made.status, 201) << made.body;
    auto s = made.JsonBody()["data"];
    const std::string id = s["id"];
    EXPECT_EQ(s["url"], "https://example.com/hooks");
    EXPECT_EQ(s["event_types"], Json::array({"order.created", "payment.created"}));
    EXPECT_EQ(s["description"], "books");
    EXPECT_EQ(s["is_active"], true);
    const std::string secret = s["secret"];
    ASSERT_TRUE(secret.starts_with("whsec_")) << secret;
    // 32 bytes make 11 groups of three, the last one padded, and each group becomes 4 characters:
    // 11 x 4 = 44. The other 6 are the "whsec_" prefix.
    EXPECT_EQ(secret.size(), 6u + 44u);  // base64 of 32 bytes
    // The secret is stored sealed, never as given.
    auto stored = server_->Pool().ExecRead("SELECT secret_sealed FROM webhook_subscriptions WHERE id = $1",
                                           {db::P(Uuid::ParseOrNil(id))});
    ASSERT_TRUE(stored && stored->Size() == 1);
    // The prefix is cut off before searching. Looking for the whole secret would also find nothing
    // if the bare key were stored without its prefix.
    EXPECT_EQ((*stored)[0].String(0).find(secret.substr(6)), std::string::npos);

    auto got = Data(client_->Get("/api/v1/webhooks/" + id, auth));
    EXPECT_EQ(got["url"], "https://example.com/hooks");
    // Only the answers to creating and rotating carry the secret; reading the subscription alone
    // or in the list must leave it out.
    EXPECT_FALSE(got.contains("secret"));
    auto listed = Data(client_->Get("/api/v1/webhooks", auth));
    ASSERT_TRUE(listed.is_array());
    // The subscription is looked up by id and the list is not counted, so other subscriptions in
    // it do no harm.
    bool found = false;
    for (const auto& l : listed) {
        EXPECT_FALSE(l.contains("secret"));
        found = found || l["id"] == id;
    }
    EXPECT_TRUE(found);

    // The request leaves out the url, and the check below expects the old one: fields that are not
    // sent keep their values.
    auto changed =
        Data(client_->Put("/api/v1/webhooks/" + id, R"({"is_active":false,"event_types":["*"]})", auth));
    EXPECT_EQ(changed["is_active"], false);
    EXPECT_EQ(changed["event_types"], Json::array({"*"}));
    EXPECT_EQ(changed["url"], "https://example.com/hooks");

    auto rotated = client_->Post("/api/v1/webhooks/" + id + "/rotate-secret", "", auth);
    ASSERT_EQ(rotated.status, 200) << rotated.body;
    const std::string fresh = rotated.JsonBody()["data"]["secret"];
    EXPECT_TRUE(fresh.starts_with("whsec_"));
    EXPECT_NE(fresh, secret);

    EXPECT_EQ(client_->Delete("/api/v1/webhooks/" + id, auth).status, 200);
    EXPECT_EQ(client_->Get("/api/v1/webhooks/" + id, auth).status, 404);
}

// Each body in the table has a single fault, so the expected cause can name just one field. The
// later calls do the same for a path id, a changed field and a query parameter.
TEST_F(WebhookApiTest, BadInputIsRefusedNamingTheField) {
    const auto auth = tenant_->admin.Auth();
    struct Case {
        std::string body, cause;
    };
    const std::string long_url = "https://example.com/" + std::string(2040, 'a');
    for (const auto& [body, cause] : std::vector<Case>{
             {R"({"event_types":["*"]})", "url: is required"},
             {R"({"url":"ftp://example.com/x","event_types":["*"]})", "url: must use http or https"},
             {R"({"url":"https://user:pw@example.com/x","event_types":["*"]})",
              "url: must not carry credentials"},
             {R"({"url":"not a url","event_types":["*"]})", "url: must be an absolute http or https URL"},
             {R"({"url":")" + long_url + R"(","event_types":["*"]})", "url: must be at most 2048 characters"},
             {R"({"url":"https://example.com/x"})", "event_types: is required"},
             {R"({"url":"https://example.com/x","event_types":[]})",
              "event_types: must be a non-empty list of event types"},
             {R"({"url":"https://example.com/x","event_types":["order.eaten"]})",
              "event_types: unknown event type \"order.eaten\""},
             {R"({"url":"https://example.com/x","event_types":["*"],"description":5})",
              "description: must be a string"},
             {"[1]", "body: must be a JSON object"},
         }) {
        // Cut to 80 characters so that the overlong URL does not fill the failure message.
        SCOPED_TRACE(body.substr(0, 80));
        ExpectError(client_->Post("/api/v1/webhooks", body, auth), 400, "invalid_request", "webhook", cause);
    }
    ExpectError(client_->Get("/api/v1/webhooks/not-a-uuid", auth), 400, "invalid_request", "webhook",
                "id: must be a UUID");
    // A real subscription, so that the wrong field or status is the only thing left to refuse in
    // the next two calls.
    auto s = Subscribe(*client_, *tenant_, "https://example.com/x");
    ExpectError(client_->Put("/api/v1/webhooks/" + s.id, R"({"is_active":"yes"})", auth), 400,
                "invalid_request", "webhook", "is_active: must be true or false");
    ExpectError(client_->Get("/api/v1/webhooks/" + s.id + "/deliveries?status=lost", auth), 400,
                "invalid_request", "webhook", "status: must be pending, succeeded or failed");
}

TEST_F(WebhookApiTest, OnlyTheOrganizationsAdminReachesItsSubscriptions) {
    auto s = Subscribe(*client_, *tenant_, "https://example.com/mine");
    const std::string base = "/api/v1/webhooks/" + s.id;
    // The redeliver call below needs a delivery that exists. Otherwise its 404 could come from a
    // missing delivery and would say nothing about whose it is.
    const std::string delivery =
        client_->Post(base + "/test", "", tenant_->admin.Auth()).JsonBody()["data"]["id"].get<std::string>();
    struct Call {
        std::string method, path, body;
    };
    // These are the calls that name a subscription, reading and changing alike. None may take
    // effect below, so the DELETE in the middle must leave the subscription in place for the calls
    // after it.
    const std::vector<Call> calls = {
        {"GET", base, ""},
        {"PUT", base, R"({"description":"taken"})"},
        {"DELETE", base, ""},
        {"POST", base + "/rotate-secret", ""},
        {"GET", base + "/deliveries", ""},
        {"POST", base + "/deliveries/" + delivery + "/redeliver", ""},
        {"POST", base + "/test", ""},
    };
    // Another organization's admin finds nothing; a manager of the right one is refused.
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    // The two refusals differ on purpose. A stranger gets the same 404 as for an id that does not
    // exist and so learns nothing about it, while a manager of the owning organization is told
    // that the role is the obstacle.
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method + " " + c.path);
        auto r = client_->Request(c.method, c.path, c.body, other_->admin.Auth());
        EXPECT_EQ(r.status, 404) << r.body;
        EXPECT_EQ(r.JsonBody()["errors"][0]["code"], "not_found") << r.body;
        ExpectError(client_->Request(c.method, c.path, c.body, manager.Auth()), 403, "forbidden", "webhook",
                    "only an admin may manage webhooks");
    }
    // Listing names no id, so it answers normally for the other admin and simply must not contain
    // this subscription.
    auto others = Data(client_->Get("/api/v1/webhooks", other_->admin.Auth()));
    for (const auto& o : others) EXPECT_NE(o["id"], s.id);
    // Still there, unchanged, for its own organization.
    EXPECT_EQ(Data(client_->Get(base, tenant_->admin.Auth()))["description"], "");
    auto mine = Data(client_->Get(base + "/deliveries", tenant_->admin.Auth()));
    // Only the admin's own test delivery is there: the refused calls to /test and /redeliver added
    // none.
    EXPECT_EQ(mine["total_count"], 1);
    EXPECT_EQ(mine["deliveries"][0]["event_type"], "webhook.test");
    // A pending delivery is not scheduled twice.
    auto again = client_->Post(base + "/deliveries/" + delivery + "/redeliver", "", tenant_->admin.Auth());
    // The first delivery is still waiting to be sent, so asking for it again conflicts with the
    // sending already due.
    EXPECT_EQ(again.status, 409) << again.body;
}

namespace {

// Runs the worker for real against receivers in this process. Its tests subscribe, cause events
// and then compare what the receiver recorded with what the API and the database say.
class WebhookDeliveryTest : public sales::SalesSuite<WebhookDeliveryTest> {
public:
    // Polling every 50 ms and retrying after 300 ms keeps failures and retries well within the
    // tests' deadlines. The metrics listener takes a free port, read back through MetricsPort().
    static void Configure(config::Config& c) {
        c.webhooks.Deliver = true;
        c.webhooks.PollIntervalInMillisecond = 50;
        c.webhooks.RetryScheduleInMillisecond = "300,300,300";
        c.metrics.ListenAddress = "127.0.0.1:0";
    }

protected:
    // What a test subscribed to is not retried into the next test's receivers.
    void TearDown() override { Sql("DELETE FROM webhook_subscriptions"); }
};

}  // namespace

// One sale is taken through its life: 1 unit at 4.00, 2 more added, then paid with 5.00 and 7.00,
// which together make the 12.00 due. The deliveries are then compared one by one with the order's
// history.
TEST_F(WebhookDeliveryTest, ASalesEventsArriveInOrderSignedWithTheOrderAsItStood) {
    // A schema loaded without the migration's data has no cursor: the worker makes it.
    Sql("DELETE FROM webhook_cursor");
    // Looks up to 200 times at 20 ms, about 4 s. The subscription and the sale wait until the
    // cursor is back.
    for (int i = 0; i < 200 && Text("SELECT count(*)::text FROM webhook_cursor") != "1"; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(Text("SELECT count(*)::text FROM webhook_cursor"), "1");
    WebhookReceiver receiver;
    auto sub = Subscribe(*client_, *tenant_, receiver.Url());
    auto outlet = Outlet(*tenant_);
    auto product = Product(*tenant_, "4.00");
    Stock(product, outlet, 50);
    auto sale = Open(outlet, {{product, 1}});
    ASSERT_FALSE(sale.id.IsNil());
    ASSERT_EQ(Post("/orders/" + sale.id.String() + "/add-items",
                   {{"order_items", {{{"product_id", product.String()}, {"quantity", 2}}}}})
                  .status,
              200);
    // Paid in two payments: a payment's picture is taken as its entry is written, in both cases.
    const auto method = Method(*tenant_);
    ASSERT_EQ(Pay(sale.id, method, 5.00).status, 200);
    ASSERT_EQ(Pay(sale.id, method, 7.00).status, 200);
    auto history =
        Data(client_->Get("/api/v1/orders/" + sale.id.String() + "/events", tenant_->admin.Auth()));
    ASSERT_TRUE(history.is_array());
    // At least the creation, the added items and a payment. The real length of the history then
    // sets how many requests to wait for.
    ASSERT_GE(history.size(), 3u);
    ASSERT_TRUE(receiver.WaitForCount(history.size(), 15s)) << receiver.Requests().size();

    auto got = receiver.Requests();
    // The wait above is met by at least that many requests; this check refuses extra ones and
    // makes it valid to use one index for both lists.
    ASSERT_EQ(got.size(), history.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const auto& r = got[i];
        SCOPED_TRACE(r.body.substr(0, 200));
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.Header("content-type"), "application/json");
        // Checked with the secret given at subscription, over the request as it was received.
        EXPECT_TRUE(VerifiedByPython(sub.secret, r));
        auto body = Json::parse(r.body);
        EXPECT_EQ(r.Header("webhook-id"), history[i]["id"]);  // in history order
        EXPECT_EQ(body["id"], history[i]["id"]);
        EXPECT_EQ(body["type"], history[i]["event_type"]);
        EXPECT_EQ(body["organization_id"], tenant_->organization_id.String());
        // Each field of the history entry must appear with the same value. The body may hold more,
        // such as the order looked at next.
        for (const auto& [k, v] : history[i]["payload"].items()) EXPECT_EQ(body["data"][k], v) << k;
        EXPECT_EQ(body["data"]["order"]["id"], sale.id.String());
        // The difference is taken without its sign, so a timestamp a minute ahead is refused just
        // like one a minute behind.
        const auto age = std::abs(std::stoll(r.Header("webhook-timestamp")) -
                                  std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
        EXPECT_LT(age, 60);
    }
    // Each event's order is the order as that change left it, whenever it was sent.
    std::map<std::string, Json> by_type;
    std::vector<Json> payments;
    for (const auto& r : got) {
        auto body = Json::parse(r.body);
        // A later event of the same type overwrites the earlier one, so for payment.created the
        // map keeps the second payment. The vector keeps both, in the order they arrived.
        by_type[body["type"]] = body["data"]["order"];
        if (body["type"] == "payment.created") payments.push_back(body["data"]["order"]);
    }
    // Checked before the lookups below, because operator[] on a map would quietly insert an empty
    // entry for a missing type.
    ASSERT_TRUE(by_type.contains("order.created") && by_type.contains("order.items_added") &&
                by_type.contains("payment.created"));
    ASSERT_EQ(payments.size(), 2u);
    // After 5.00 of 12.00 the order is still open, and the 7.00 completes it. Had the order been
    // read at sending time, the first payment could already show "completed".
    EXPECT_EQ(payments[0]["status"], "pending");
    EXPECT_EQ(payments[1]["status"], "completed");
    // Adds up the quantities over the lines, so it does not matter whether added items join an
    // existing line or form a new one: 1 at creation, 1 + 2 = 3 afterwards.
    const auto units = [](const Json& order) {
        int64_t n = 0;
        for (const auto& line : order["order_items"]) n += line["quantity"].get<int64_t>();
        return n;
    };
    EXPECT_EQ(units(by_type["order.created"]), 1);
    EXPECT_EQ(by_type["order.created"]["status"], "pending");
    EXPECT_EQ(units(by_type["order.items_added"]), 3);
    EXPECT_EQ(by_type["order.items_added"]["status"], "pending");
    EXPECT_EQ(by_type["payment.created"]["status"], "completed");
    // The last event's order is the order as GET answers it.
    auto now = Data(client_->Get("/api/v1/orders/" + sale.id.String(), tenant_->admin.Auth()));
    EXPECT_EQ(Json::parse(got.back().body)["data"]["order"], now);
    // The pictures are dropped once the bodies are made.
    EXPECT_EQ(Text("SELECT count(*)::text FROM webhook_order_snapshots"), "0");
    // A wrongly keyed check fails.
    EXPECT_FALSE(VerifiedByPython("whsec_" + std::string(43, 'A') + "=", got.front()));
}

TEST_F(WebhookDeliveryTest, AReceiverThatFailsTwiceGetsThreeAttemptsOfTheSameEvent) {
    // n counts from 0: requests 0 and 1 get 503, request 2 gets 204, and so does the redelivery
    // later on, which is request 3.
    WebhookReceiver receiver([](size_t n, const ReceivedRequest&) { return n < 2 ? 503 : 204; });
    auto sub = Subscribe(*client_, *tenant_, receiver.Url());
    auto test = client_->Post("/api/v1/webhooks/" + sub.id + "/test", "", tenant_->admin.Auth());
    ASSERT_EQ(test.status, 202) << test.body;
    ASSERT_TRUE(receiver.WaitForCount(3, 15s));
    auto got = receiver.Requests();
    for (const auto& r : got) {
        // A receiver can recognise a repeat by its id, so the id has to stay the same across
        // attempts.
        EXPECT_EQ(r.Header("webhook-id"), got[0].Header("webhook-id"));
        EXPECT_EQ(r.body, got[0].body);  // the same bytes every time
        EXPECT_TRUE(VerifiedByPython(sub.secret, r));
    }
    EXPECT_EQ(Json::parse(got[0].body)["type"], "webhook.test");
    // The receiver sees the third request before the server has recorded its outcome, so the
    // stored state is waited for separately.
    auto list = DeliveriesWhen(*client_, *tenant_, sub.id, [](const Json& l) { return AllDone(l, 1); });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["status"], "succeeded");
    // Two refusals and one success make 3. The status code kept is that of the last attempt, 204,
    // and nothing further is scheduled.
    EXPECT_EQ(list[0]["attempts"], 3);
    EXPECT_EQ(list[0]["last_status_code"], 204);
    EXPECT_TRUE(list[0]["next_attempt_at"].is_null());
    // Redelivered on request: once more, same id.
    auto again = client_->Post(
        "/api/v1/webhooks/" + sub.id + "/deliveries/" + list[0]["id"].get<std::string>() + "/redeliver", "",
        tenant_->admin.Auth());
    ASSERT_EQ(again.status, 202) << again.body;
    ASSERT_TRUE(receiver.WaitForCount(4, 15s));
    // Index 3 is the fourth request, the first one after the three attempts above.
    EXPECT_EQ(receiver.Requests()[3].Header("webhook-id"), got[0].Header("webhook-id"));
    auto failed =
        Data(client_->Get("/api/v1/webhooks/" + sub.id + "/deliveries?status=failed", tenant_->admin.Auth()));
    EXPECT_EQ(failed["total_count"], 0);
    // Counted by outcome, with their latency.
    HttpClient metrics("http://127.0.0.1:" + std::to_string(server_->MetricsPort()));
    const std::string text = metrics.Get("/metrics").body;
    // The two 503 answers were followed by a retry and so count under this outcome. The closing
    // space makes sure that the series with exactly this label is there, with a value after it.
    EXPECT_NE(text.find("pos_webhook_deliveries_total{outcome=\"retrying\"} "), std::string::npos) << text;
    EXPECT_NE(text.find("pos_webhook_delivery_duration_seconds_count"), std::string::npos);
}

// Two subscriptions of one tenant, one of them stuck. The test shows both that the stuck request
// is given up after ten seconds and that it does not hold up the other subscription meanwhile.
TEST_F(WebhookDeliveryTest, AHangingReceiverIsCutAtTenSecondsWhileOthersAreServed) {
    // A handler result of 0 leaves the request without an answer.
    WebhookReceiver hanging([](size_t, const ReceivedRequest&) { return 0; });
    WebhookReceiver fast;
    auto slow_sub = Subscribe(*client_, *tenant_, hanging.Url());
    auto fast_sub = Subscribe(*client_, *tenant_, fast.Url());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(client_->Post("/api/v1/webhooks/" + slow_sub.id + "/test", "", tenant_->admin.Auth()).status,
              202);
    // The hanging request must be under way before the others are posted; otherwise they might
    // simply have been sent first.
    ASSERT_TRUE(hanging.WaitForCount(1, 5s));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(
            client_->Post("/api/v1/webhooks/" + fast_sub.id + "/test", "", tenant_->admin.Auth()).status,
            202);
    ASSERT_TRUE(fast.WaitForCount(3, 5s));
    // Eight seconds is less than the ten after which the hanging request is cut, so the three
    // others cannot have waited for it to end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    // Waits for the first recorded attempt and not for AllDone, because a timed-out delivery goes
    // back to pending. The 20 s leave room for the full ten-second wait.
    auto list = DeliveriesWhen(
        *client_, *tenant_, slow_sub.id, [](const Json& l) { return l.size() == 1 && l[0]["attempts"] == 1; },
        20s);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["last_error"], "timed out");
    // The bounds surround 10 s: 100 ms early for rounding and timers, one second late for a busy
    // machine.
    EXPECT_GE(list[0]["last_duration_ms"].get<int64_t>(), 9900);
    EXPECT_LE(list[0]["last_duration_ms"].get<int64_t>(), 11000);
    EXPECT_EQ(list[0]["status"], "pending");  // retried later
}

TEST_F(WebhookDeliveryTest, ARotatedSecretSignsWithBothKeysDuringTheOverlap) {
    WebhookReceiver receiver;
    auto sub = Subscribe(*client_, *tenant_, receiver.Url());
    auto rotated = client_->Post("/api/v1/webhooks/" + sub.id + "/rotate-secret", "", tenant_->admin.Auth());
    ASSERT_EQ(rotated.status, 200);
    const std::string fresh = rotated.JsonBody()["data"]["secret"];
    ASSERT_EQ(client_->Post("/api/v1/webhooks/" + sub.id + "/test", "", tenant_->admin.Auth()).status, 202);
    // The first request must have arrived before the overlap is ended below, or it might be signed
    // with the new key alone.
    ASSERT_TRUE(receiver.WaitForCount(1, 10s));
    auto r = receiver.Requests()[0];
    const std::string sig = r.Header("webhook-signature");
    // The signatures stand in one header separated by spaces, so one space means two of them. Each
    // secret must then verify the same request, which lets a receiver change over at its own time.
    EXPECT_EQ(std::count(sig.begin(), sig.end(), ' '), 1) << sig;
    EXPECT_TRUE(VerifiedByPython(fresh, r));
    EXPECT_TRUE(VerifiedByPython(sub.secret, r));
    // Once the overlap is over, only the new key signs.
    Sql("UPDATE webhook_subscriptions SET previous_secret_expires_at = now() - interval '1 second' WHERE id "
        "= $1",
        {db::P(Uuid::ParseOrNil(sub.id))});
    // The overlap was ended by moving its expiry one second into the past, so this second delivery
    // can be checked without waiting for it.
    ASSERT_EQ(client_->Post("/api/v1/webhooks/" + sub.id + "/test", "", tenant_->admin.Auth()).status, 202);
    ASSERT_TRUE(receiver.WaitForCount(2, 10s));
    auto later = receiver.Requests()[1];
    // Without a space there is a single signature. The last two checks show whose it is: the new
    // secret verifies and the old one does not.
    EXPECT_EQ(later.Header("webhook-signature").find(' '), std::string::npos);
    EXPECT_TRUE(VerifiedByPython(fresh, later));
    EXPECT_FALSE(VerifiedByPython(sub.secret, later));
}

// Needs a server of its own, because here private targets are refused, while the other delivery
// tests send to receivers on this machine.
TEST(WebhookTargets, APrivateTargetIsRefusedUnlessAllowed) {
    if (!HaveDatabase()) GTEST_SKIP() << kSkipMarker << "no database";
    TestServer server({}, "error", [](config::Config& c) {
        c.webhooks.Deliver = true;
        c.webhooks.AllowPrivateTargets = false;
        c.webhooks.PollIntervalInMillisecond = 50;
    });
    auto tenant = SeedTenant(server);
    auto client = server.Client();
    WebhookReceiver receiver;
    // Three ways to reach this machine: the receiver's own URL, a host name that has to be
    // resolved, and the IPv6 loopback address.
    for (const std::string& url : std::vector<std::string>{
             receiver.Url(), "http://localhost:" + std::to_string(receiver.Port()) + "/x",
             "http://[::1]:" + std::to_string(receiver.Port()) + "/x"}) {
        SCOPED_TRACE(url);
        // Subscribing and asking for a test delivery both succeed. The address is judged when the
        // delivery is attempted, so the refusal shows up in the delivery's record.
        auto sub = Subscribe(*client, tenant, url);
        ASSERT_EQ(client->Post("/api/v1/webhooks/" + sub.id + "/test", "", tenant.admin.Auth()).status, 202);
        auto list = DeliveriesWhen(*client, tenant, sub.id,
                                   [](const Json& l) { return l.size() == 1 && l[0]["attempts"] == 1; });
        ASSERT_EQ(list.size(), 1u);
        // Retried like a failure: the name is resolved and checked afresh each time.
        EXPECT_EQ(list[0]["status"], "pending");
        EXPECT_TRUE(list[0]["next_attempt_at"].is_string());
        EXPECT_EQ(list[0]["last_error"], "target address is not public");
    }
    // The refusal comes before a request is made: the receiver was listening the whole time and
    // got nothing from the three subscriptions.
    EXPECT_TRUE(receiver.Requests().empty());
}

// An event belongs to the step from above the reorder level to the level or below it, not to being
// low. Five adjustments with two such steps must give two events, and a sale that crosses the
// level must give a third.
TEST_F(WebhookDeliveryTest, LowStockIsSentOnCrossingTheReorderLevelOnly) {
    WebhookReceiver receiver;
    auto sub = Subscribe(*client_, *tenant_, receiver.Url(), OrderedJson::array({"inventory.low_stock"}));
    auto outlet = Outlet(*tenant_);
    auto product = Product(*tenant_, "2.00");
    Stock(product, outlet, 10);
    Sql("UPDATE inventory SET reorder_level = 5 WHERE product_id = $1", {db::P(product)});
    // Goes through the API, since it is the adjustment itself that has to notice the crossing. The
    // direct SQL in this test only sets up quantities and the level.
    const auto adjust = [&](int delta) {
        auto r = Post("/inventory/adjust", {{"product_id", product.String()},
                                            {"outlet_id", outlet.String()},
                                            {"delta", delta},
                                            {"reason", "count"}});
        ASSERT_EQ(r.status, 200) << r.body;
    };
    adjust(-3);   // 10 -> 7: above
    adjust(-3);   // 7 -> 4: crosses
    adjust(-1);   // 4 -> 3: already low
    adjust(+10);  // 3 -> 13
    adjust(-8);   // 13 -> 5: crosses again (at the level is low)
    ASSERT_TRUE(receiver.WaitForCount(2, 10s));
    // Six polls at 50 ms, time for a wrong third event from the steps that do not cross to arrive.
    std::this_thread::sleep_for(300ms);
    auto got = receiver.Requests();
    ASSERT_EQ(got.size(), 2u);
    // Stock events belong to no order: nothing orders them among themselves.
    std::sort(got.begin(), got.end(), [](const ReceivedRequest& a, const ReceivedRequest& b) {
        return Json::parse(a.body)["data"]["quantity_before"] <
               Json::parse(b.body)["data"]["quantity_before"];
    });
    // After sorting, the crossing from 7 comes first and the one from 13 second, whichever arrived
    // first.
    for (const auto& [r, before, after] : {std::tuple{got[0], 7, 4}, std::tuple{got[1], 13, 5}}) {
        EXPECT_TRUE(VerifiedByPython(sub.secret, r));
        auto body = Json::parse(r.body);
        EXPECT_EQ(body["type"], "inventory.low_stock");
        EXPECT_EQ(body["data"]["product_id"], product.String());
        EXPECT_EQ(body["data"]["outlet_id"], outlet.String());
        EXPECT_EQ(body["data"]["quantity_before"], before);
        EXPECT_EQ(body["data"]["quantity_after"], after);
        EXPECT_EQ(body["data"]["reorder_level"], 5);
    }
    // 10 - 3 - 3 - 1 + 10 - 8 = 5.
    EXPECT_EQ(StockOf(product, outlet), "5");
    // A settlement that takes the stock down to the level sends it too, naming its order.
    Sql("UPDATE inventory SET quantity = 6 WHERE product_id = $1", {db::P(product)});
    // Two units at 2.00 make 4.00, so the single payment below settles the order and takes the
    // stock from 6 to 4, past the level of 5.
    auto sale = Open(outlet, {{product, 2}});
    ASSERT_EQ(Pay(sale.id, Method(*tenant_), 4.00).status, 200);
    ASSERT_TRUE(receiver.WaitForCount(3, 10s));
    // Index 2 is the newcomer: the receiver keeps its requests in order of arrival, and only the
    // copy in got was sorted.
    auto sold = Json::parse(receiver.Requests()[2].body);
    EXPECT_EQ(sold["type"], "inventory.low_stock");
    EXPECT_EQ(sold["data"]["order_id"], sale.id.String());
    EXPECT_EQ(sold["data"]["order"]["id"], sale.id.String());
    EXPECT_EQ(sold["data"]["order"]["status"], "completed");
    EXPECT_EQ(sold["data"]["quantity_before"], 6);
    EXPECT_EQ(sold["data"]["quantity_after"], 4);
}
