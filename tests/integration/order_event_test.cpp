// An order's history through HTTP against the real database: a whole sale read back in order
// with its actors and figures, tenancy, the database's refusal to rewrite it, and failed
// changes leaving no entry.
#include <gtest/gtest.h>

#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;
using sales::ExpectError;

namespace {

// Runs changes over HTTP and compares what the events route returns with the rows of order_events.
// The helpers come in two kinds: History, Events and As go through the API, while StoredTypes and
// Count read the table directly, so a check on the stored rows does not depend on the route under
// test.
class OrderEventTest : public sales::SalesSuite<OrderEventTest> {
protected:
    static constexpr const char* kList = "OrderHandler::ListOrderEvents";

    // Gives back the whole response, so a test can choose the caller and look at the status and
    // envelope.
    HttpResponse History(const Uuid& order, const Headers& auth) {
        return client_->Get("/api/v1/orders/" + order.String() + "/events", auth);
    }
    // Reads as the admin of tenant_, so it suits only orders of that organization.
    Json Events(const Uuid& order) { return Data(History(order, tenant_->admin.Auth())); }
    // Takes the user explicitly because each entry records who acted, and the sale below has two
    // actors.
    HttpResponse As(const SeededUser& user, const std::string& method, const std::string& path,
                    const OrderedJson& body) {
        return client_->Request(method, "/api/v1" + path, json::Dump(body), user.Auth());
    }
    // The order's entry types, oldest first, as stored.
    static std::string StoredTypes(const Uuid& order) {
        // string_agg over no rows gives NULL; coalesce turns that into an empty string, so an
        // order without entries compares like any other.
        return Text(
            "SELECT coalesce(string_agg(event_type, ' ' ORDER BY seq), '') FROM order_events "
            "WHERE order_id = $1",
            {db::P(order)});
    }
    // Counts over the whole organization, which also catches an entry left by an order whose
    // creation failed and whose id the test never learns.
    static std::string Count(const Uuid& organization) {
        return Text("SELECT count(*)::text FROM order_events WHERE organization_id = $1",
                    {db::P(organization)});
    }
};

}  // namespace

// Each step changes the figures the next one starts from: 10.00 plus 1.00 tax, then 13.00 plus
// 1.30, a payment of 4.30, a void down to 8.00 plus 0.80, and a payment of 4.50 that settles it.
// Two refunds by the manager follow. The expected entries further down repeat this order, so a
// step added here needs its entry there.
TEST_F(OrderEventTest, ASaleReadsBackAsItsHistoryInOrder) {
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    const auto& admin = tenant_->admin;
    auto outlet = Outlet(*tenant_, "0.1");
    auto a = Product(*tenant_, "5.00"), b = Product(*tenant_, "3.00");
    Stock(a, outlet, 5);  // enough: nothing is oversold
    Stock(b, outlet, 5);
    auto s = Open(outlet, {{a, 2}}, *tenant_);  // 10.00 + 1.00 tax
    ASSERT_FALSE(s.id.IsNil());
    auto added = Data(As(admin, "POST", "/orders/" + s.id.String() + "/add-items",
                         {{"order_items", {{{"product_id", b.String()}, {"quantity", 1}}}}}));
    // Kept to check that the second entry names the line by the id the API returned.
    const std::string line_b = added["added_items"][0]["id"];
    ASSERT_EQ(As(admin, "PUT", "/orders/" + s.id.String(), {{"table_number", "7"}}).status, 200);
    auto customer = Uuid::NewV4();
    // Written straight to the table, since only attaching the customer to the order should show in
    // its history.
    Sql("INSERT INTO customers (id, organization_id, name) VALUES ($1, $2, 'Ann Lee')",
        {db::P(customer), db::P(tenant_->organization_id)});
    ASSERT_EQ(As(admin, "PUT", "/orders/" + s.id.String() + "/customer", {{"customer_id", customer.String()}})
                  .status,
              200);
    auto cash = Method(*tenant_);
    // Leaves 14.30 - 4.30 = 10.00 to pay, the remaining amount expected in this payment's entry.
    const std::string first = Data(As(admin, "POST", "/payments", Payment(s.id, cash, 4.30)))["id"];
    ASSERT_EQ(As(admin, "POST", "/orders/void",
                 {{"order_id", s.id.String()},
                  {"reason", "dropped"},
                  {"type", "ITEM"},
                  {"items", {{{"order_item_id", s.lines[0].String()}, {"quantity", 1}}}}})
                  .status,
              200);  // 13.00 - 5.00 = 8.00, taxed 8.80
    // 4.30 + 4.50 = 8.80, exactly the total after the void, so this payment completes the order.
    const std::string second = Data(As(admin, "POST", "/payments", Payment(s.id, cash, 4.50)))["id"];
    // The two refunds differ in kind: 2.00 against one payment, then 3.00 against the order. The
    // second entry must report the first as its previous refund amount, so their order matters.
    ASSERT_EQ(As(manager, "POST", "/payments/" + first + "/refund", {{"refund_amount", 2.00}}).status, 200);
    ASSERT_EQ(As(manager, "POST", "/orders/" + s.id.String() + "/refund", {{"refund_amount", 3.00}}).status,
              200);

    auto r = History(s.id, manager.Auth());  // managers read it too
    ASSERT_EQ(r.status, 200);
    auto body = r.JsonBody();
    EXPECT_EQ(body["success"], true);
    EXPECT_EQ(body["errors"], nullptr);
    const Json& events = body["data"];
    // One entry for each of the nine successful changes. It is an ASSERT because the loop and the
    // checks after it index into the array.
    ASSERT_EQ(events.size(), 9u) << events.dump();

    // The user is held by reference; both the admin and the manager outlive the list.
    struct Expected {
        std::string type;
        const SeededUser& by;
        Json figures;  // a subset of the payload
    };
    const std::string admin_id = admin.id.String(), manager_id = manager.id.String();
    std::vector<Expected> want = {
        {"order.created",
         admin,
         {{"line_count", 1},
          {"totals",
           {{"subtotal", 10.0}, {"tax_amount", 1.0}, {"discount_amount", 0.0}, {"total_amount", 11.0}}},
          {"table_number", nullptr}}},
        {"order.items_added",
         admin,
         {{"totals",
           {{"subtotal", 13.0}, {"tax_amount", 1.3}, {"discount_amount", 0.0}, {"total_amount", 14.3}}}}},
        {"order.updated", admin, {{"changes", {{"table_number", {{"old", nullptr}, {"new", "7"}}}}}}},
        {"order.customer_set",
         admin,
         {{"customer_id", customer.String()},
          {"customer_name", "Ann Lee"},
          {"previous_customer_id", nullptr}}},
        {"payment.created",
         admin,
         {{"payment_id", first},
          {"amount", 4.3},
          {"payment_method_id", cash.String()},
          {"split_number", 1},
          {"split_total", 1},
          {"paid_amount", 4.3},
          {"remaining_amount", 10.0},
          {"order_status", "pending"},
          {"payment_status", "partial-refunded"}}},
        {"order.voided",
         admin,
         {{"type", "ITEM"},
          {"reason", "dropped"},
          {"lines", {{{"order_item_id", s.lines[0].String()}, {"quantity", 1}, {"amount", 5.0}}}},
          {"voided_amount", 5.0},
          {"order_voided", false},
          {"totals",
           {{"subtotal", 8.0}, {"tax_amount", 0.8}, {"discount_amount", 0.0}, {"total_amount", 8.8}}}}},
        {"payment.created",
         admin,
         {{"payment_id", second},
          {"amount", 4.5},
          {"paid_amount", 8.8},
          {"remaining_amount", 0.0},
          {"order_status", "completed"},
          {"payment_status", "completed"}}},
        {"payment.refunded",
         manager,
         {{"payment_id", first},
          {"refund_amount", 2.0},
          {"payment_amount", 4.3},
          {"order_refund_amount", 2.0}}},
        {"order.refunded",
         manager,
         {{"by", "amount"},
          {"refund_amount", 3.0},
          {"previous_refund_amount", 2.0},
          {"reason", "No reason provided"}}},
    };
    // The ids in seq order are the reference for the API's order: entry i of the response must be
    // row i here.
    auto stored = Sql("SELECT id::text FROM order_events WHERE order_id = $1 ORDER BY seq", {db::P(s.id)});
    ASSERT_EQ(stored.Size(), 9);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].type + " #" + std::to_string(i));
        const Json& e = events[i];
        std::vector<std::string> keys;
        for (const auto& [key, _] : e.items()) keys.push_back(key);
        std::ranges::sort(keys);
        // The whole set of keys is compared, so a field added to or dropped from the response
        // fails here, whereas the payload is checked only for the figures listed.
        EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "event_type", "id", "order_id",
                                                  "organization_id", "payload", "user_id"}));
        EXPECT_EQ(e["id"], stored[static_cast<int>(i)].String(0));
        EXPECT_EQ(e["event_type"], want[i].type);
        EXPECT_EQ(e["user_id"], want[i].by.id.String());
        EXPECT_EQ(e["order_id"], s.id.String());
        EXPECT_EQ(e["organization_id"], tenant_->organization_id.String());
        EXPECT_TRUE(e["created_at"].is_string() && e["created_at"].get<std::string>().ends_with("Z"))
            << e["created_at"];
        // Each listed key is compared as a whole: "totals" must agree in all four amounts, and
        // "lines" in every field, while other payload keys may be present unchecked.
        for (const auto& [key, value] : want[i].figures.items()) EXPECT_EQ(e["payload"][key], value) << key;
    }
    // The lines are named as stored, with the prices they were sold at.
    const Json& opened = events[0]["payload"]["lines"];
    // Only the line the order was opened with; the one added later belongs to the next entry.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["order_item_id"], s.lines[0].String());
    EXPECT_EQ(opened[0]["product_id"], a.String());
    // Still 2, although one unit was voided before this was read: the entry keeps the state at the
    // time it was written.
    EXPECT_EQ(opened[0]["quantity"], 2);
    EXPECT_EQ(opened[0]["unit_price"], 5.0);
    EXPECT_EQ(events[1]["payload"]["lines"][0]["order_item_id"], line_b);
    EXPECT_EQ(events[1]["payload"]["lines"][0]["total_price"], 3.0);
    // The time is the stored one, as the project writes times.
    EXPECT_EQ(events[8]["created_at"],
              json::FormatTime(Sql("SELECT created_at FROM order_events WHERE id = $1",
                                   {db::P(Uuid::ParseOrNil(events[8]["id"].get<std::string>()))})[0]
                                   .Time(0)));

    // The history names its actors by id only: a user who acted can still be deleted, and stays named.
    ASSERT_EQ(client_->Delete("/api/v1/users/" + manager_id, admin.Auth()).status, 200);
    // Read afresh after the deletion; the earlier response could not show whether the id survived.
    EXPECT_EQ(Events(s.id)[8]["user_id"], manager_id);
}

// Tries both directions between two organizations, an id that does not exist and a malformed one,
// then an order that exists but has no entries.
TEST_F(OrderEventTest, AnotherOrganizationsOrderIsNotFound) {
    auto mine = OpenSimple("2.00");
    auto theirs = OpenSimple("2.00", 1, *other_);
    // Shows that the order has an entry to hide before the other organization asks for it.
    ASSERT_EQ(Events(mine.id).size(), 1u);
    struct Case {
        std::string name;
        std::string id;
        const SeededTenant& caller;
        std::string code, cause;
    };
    // Shared by three cases on purpose: the answer for another organization's order is the same as
    // for one that does not exist, so it does not reveal which ids are in use.
    const std::string missing = "failed to get order events: order not found: record not found";
    std::vector<Case> cases = {
        {"their order", theirs.id.String(), *tenant_, "internal_error", missing},
        {"mine, read by them", mine.id.String(), *other_, "internal_error", missing},
        {"no such order", Uuid::NewV4().String(), *tenant_, "internal_error", missing},
        {"not an id", "nope", *tenant_, "invalid_id", "invalid UUID length: 4"},
    };
    // All four answer 500; only the malformed id has a code of its own, and its cause gives the
    // length of "nope", 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(client_->Get("/api/v1/orders/" + c.id + "/events", c.caller.admin.Auth()), 500, c.code,
                    kList, c.cause);
    }
    // The order routes answer such an order alike.
    ExpectError(client_->Get("/api/v1/orders/" + theirs.id.String(), tenant_->admin.Auth()), 500,
                "internal_error", "OrderHandler::GetOrderByID",
                "failed to get order: order not found: record not found");

    // An order from before there was history is found, with none.
    auto old = Uuid::NewV4();
    // A direct insert bypasses the code that writes entries. The outlet and user are copied from
    // an existing order, and the number gets a suffix to differ from the original's.
    Sql("INSERT INTO orders (id, organization_id, outlet_id, user_id, order_number, order_type, subtotal, "
        "tax_amount, total_amount) SELECT $1, organization_id, outlet_id, user_id, order_number || '-old', "
        "order_type, subtotal, tax_amount, total_amount FROM orders WHERE id = $2",
        {db::P(old), db::P(mine.id)});
    // An empty array, not null and not the error given for an unknown order.
    EXPECT_EQ(Events(old), Json::array());
}

// Runs each forbidden statement through the server's own pool, so the refusal has to come from the
// database and not from a check in a handler. Afterwards the rows must be the same as before.
TEST_F(OrderEventTest, TheDatabaseRefusesToRewriteHistory) {
    auto s = OpenSimple("2.00");
    ASSERT_EQ(Pay(s.id, Method(*tenant_), 1.00).status, 200);
    // Joins the columns of every entry into one string, in seq order, so a changed value, a lost
    // row or an extra one makes the later comparison fail.
    const std::string before = Text(
        "SELECT string_agg(concat_ws(' ', id, seq, event_type, user_id, payload::text, created_at), ',' "
        "ORDER "
        "BY seq) FROM order_events WHERE order_id = $1",
        {db::P(s.id)});
    // Confirms there are two rows for the statements to hit; an UPDATE or DELETE matching nothing
    // would prove little.
    ASSERT_EQ(StoredTypes(s.id), "order.created payment.created");
    struct Case {
        std::string sql;
        // Left empty for the case stopped by a foreign key, which is recognised by its error code
        // instead.
        std::string refusal;  // part of the database's message, which only the log shows
    };
    // The truncation of orders names another table but reaches order_events through CASCADE. The
    // last statement removes payments and items itself, so that those rows are not what keeps the
    // order.
    std::vector<Case> cases = {
        {"UPDATE order_events SET event_type = 'order.forged' WHERE order_id = $1",
         "order_events is append-only: UPDATE refused"},
        {"UPDATE order_events SET payload = '{}' WHERE order_id = $1",
         "order_events is append-only: UPDATE refused"},
        {"DELETE FROM order_events WHERE order_id = $1", "order_events is append-only: DELETE refused"},
        {"TRUNCATE order_events", "order_events is append-only: TRUNCATE refused"},
        {"TRUNCATE orders CASCADE", "order_events is append-only: TRUNCATE refused"},
        // The order itself cannot go while it has history.
        {"WITH p AS (DELETE FROM payments WHERE order_id = $1), i AS (DELETE FROM order_items WHERE order_id "
         "= "
         "$1) DELETE FROM orders WHERE id = $1",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The TRUNCATE statements have no placeholder, and PostgreSQL rejects a call whose
        // parameter count differs from the statement's.
        const bool takes_id = c.sql.find("$1") != std::string::npos;
        // A new capture for each case, so a refusal logged earlier cannot satisfy the search; both
        // UPDATE cases expect the same text.
        CaptureStdout log;
        auto r = server_->Pool().ExecWrite(c.sql, takes_id ? db::Params{db::P(s.id)} : db::Params{});
        ASSERT_FALSE(r.has_value());
        if (c.refusal.empty()) {
            EXPECT_TRUE(r.error().Is(db::kForeignKeyViolation)) << r.error().Message();
            continue;
        }
        // The caller gets only a general message; the database's own wording has to be found in
        // the log.
        EXPECT_EQ(r.error().Message(), "database error");
        EXPECT_NE(log.Text().find(c.refusal), std::string::npos) << log.Text();
    }
    EXPECT_EQ(
        Text("SELECT string_agg(concat_ws(' ', id, seq, event_type, user_id, payload::text, created_at), "
             "',' ORDER BY seq) FROM order_events WHERE order_id = $1",
             {db::P(s.id)}),
        before);
    // The last case tried to delete the order and its payments in one statement; the row is still
    // there, with the status it had after paying 1.00 of 2.00.
    EXPECT_EQ(OrderRow(s.id, "payment_status"), "partial-refunded");
}

// Several of the refused changes do part of their work before they fail, so the test looks at the
// lines as well as the entries: both must be undone together. One successful payment in the middle
// is the only change allowed to add an entry.
TEST_F(OrderEventTest, AFailedChangeWritesNoEntry) {
    auto outlet = Outlet(*tenant_);
    auto a = Product(*tenant_, "5.00"), b = Product(*tenant_, "3.00");
    Stock(a, outlet, 5);
    Stock(b, outlet, 5);
    auto s = Open(outlet, {{a, 2}, {b, 1}}, *tenant_);  // 13.00
    auto cash = Method(*tenant_);
    // Taken after the order is opened, so its order.created entry is already in the number.
    const std::string count_before = Count(tenant_->organization_id);
    const std::string order = s.id.String();
    struct Case {
        std::string name, path;
        OrderedJson body;
        std::string cause;
    };
    // Each change must answer 500 with the cause given, so a case that fails for some other reason
    // is not mistaken for the refusal it is meant to test.
    auto refused = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto r = Post(c.path, c.body);
            EXPECT_EQ(r.status, 500) << r.body;
            EXPECT_NE(r.body.find(c.cause), std::string::npos) << r.body;
        }
    };
    // The amounts sit just past their limits: 13.01 against a balance of 13.00, and 20000000 units
    // at 5.00, which come to 100000000.00 against a limit of 99999999.99.
    refused({
        {"overpayment", "/payments", Payment(s.id, cash, 13.01), "payment amount exceeds remaining balance"},
        // the first entry's units are voided before the second is refused
        {"void of a line and of an unknown one",
         "/orders/void",
         {{"order_id", order},
          {"reason", "x"},
          {"type", "ITEM"},
          {"items",
           {{{"order_item_id", s.lines[0].String()}, {"quantity", 1}},
            {{"order_item_id", Uuid::NewV4().String()}, {"quantity", 1}}}}},
         "order item not found"},
        {"a line total beyond its column",
         "/orders",
         {{"outlet_id", outlet.String()},
          {"order_type", "dine_in"},
          {"order_items", {{{"product_id", a.String()}, {"quantity", 20000000}}}}},
         "its line total would exceed 99999999.99"},
    });
    // The unit voided by the first entry has been rolled back; otherwise this would be 1.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "0");

    // Settles the order in full, 2 x 5.00 + 3.00, and supplies the payment id that the refund
    // cases need.
    auto paid = Data(Pay(s.id, cash, 13.00));
    const std::string payment = paid["id"];
    // The first line comes to 10.00, and 4.00 for the second makes 14.00, over the order's 13.00.
    // The payment refund exceeds its payment by a single cent.
    refused({
        // the first line is refunded before the second passes the order's total
        {"refund of lines past the total",
         "/orders/" + order + "/refund",
         {{"order_items",
           {{{"order_item_id", s.lines[0].String()}},
            {{"order_item_id", s.lines[1].String()}, {"refund_amount", 4.00}}}}},
         "refund amount cannot exceed order total"},
        {"payment refund past the payment",
         "/payments/" + payment + "/refund",
         {{"refund_amount", 13.01}},
         "refund amount cannot exceed payment amount"},
    });
    // Checked again for the refund, which changes the same column before the second line is
    // refused.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "0");
    EXPECT_EQ(StoredTypes(s.id), "order.created payment.created");
    // Just the payment was added across the organization, so the refused new order left nothing
    // either; StoredTypes above could not see that, as it looks at this order alone.
    EXPECT_EQ(std::stoll(Count(tenant_->organization_id)), std::stoll(count_before) + 1);
}
