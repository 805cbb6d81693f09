// Payments and payment refunds through HTTP against the real database: the balance, the
// settling payment and its stock, allocations, exact cents, tenancy, failures part-way and
// concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "repository/payment_repository.hpp"
#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;
using sales::ExpectError;

namespace {

// Passing the class itself to the base template gives this suite its own copy of the base's static
// state, such as server_. Tests follow one path: they prepare products and stock, open an order,
// pay or refund it over HTTP, then read the tables directly, so that an answer is checked against
// what was really stored.
class PaymentTest : public sales::SalesSuite<PaymentTest> {
protected:
    // The "entity" expected in an error entry, which tells a failed payment from a failed refund.
    static constexpr const char* kCreate = "OrderHandler::CreatePayment";
    static constexpr const char* kRefund = "OrderHandler::RefundPayment";
    // The keys of the first object under data (or of its `field`'s first element), in the order sent.
    static std::vector<std::string> Keys(const HttpResponse& r, const std::string& field = "") {
        // Parsed again from the raw body as OrderedJson, because Json sorts its keys and would
        // hide the order sent.
        auto data = OrderedJson::parse(r.body)["data"];
        // The assignment takes its argument by value, so the element is copied out before data,
        // which contains it, is replaced.
        if (!field.empty()) data = data[field][0];
        std::vector<std::string> keys;
        for (const auto& [k, v] : data.items()) keys.push_back(k);
        return keys;
    }
    // The payment as read back from the database, on the wire.
    static Json Stored(const Json& answered) {
        // Reads through the repository, not over HTTP, then renders and parses the payment so that
        // its numbers take the same form as in an answer. An answer without an id becomes the nil
        // UUID, which should match no payment: the check fails and null is returned. The argument
        // must be a JSON object, which is why callers assert that first.
        repository::PaymentRepository payments(server_->Pool());
        auto p = payments.GetByID(Uuid::ParseOrNil(answered.value("id", "")));
        EXPECT_TRUE(p.has_value());
        return p ? Json::parse(json::Dump(json::RawOf(*p))) : Json();
    }
    // The order's "inventory.oversold" entries, oldest first, a line each.
    static std::string Oversold(const Uuid& order) {
        // string_agg gives NULL when there are no rows, and coalesce turns that into an empty
        // string, so an order without a shortfall compares equal to "". Each entry ends with a
        // newline, the last one included.
        return Text(
            "SELECT coalesce(string_agg(concat_ws(' ', payload->>'product_id', payload->>'outlet_id', "
            "payload->>'missing_units', payload->>'units_sold', payload->>'quantity_before', "
            "payload->>'quantity_after') || E'\\n', '' ORDER BY seq), '') FROM order_events WHERE order_id "
            "= $1 AND event_type = 'inventory.oversold'",
            {db::P(order)});
    }
    HttpResponse Refund(const std::string& payment, const OrderedJson& body) {
        return Post("/payments/" + payment + "/refund", body);
    }
};

}  // namespace

TEST_F(PaymentTest, PaymentsUpToTheTotalAndTheSettlingOneCompletesTheOrderAndTakesStock) {
    // Total 30.00: five of a product with three in stock, and one of a product with no stock row.
    auto outlet = Outlet(*tenant_);
    auto stocked = Product(*tenant_, "4.00"), unstocked = Product(*tenant_, "10.00");
    Stock(stocked, outlet, 3);
    auto sale = Open(outlet, {{stocked, 5}, {unstocked, 1}});
    auto cash = Method(*tenant_);

    // Fills in the optional fields, so that the key list below is complete apart from the
    // allocations. The second payment leaves them out for contrast.
    auto body = Payment(sale.id, cash, 10.00);
    body["split_number"] = 1;
    body["split_total"] = 3;
    body["split_description"] = "first of three";
    body["transaction_id"] = "T-1";
    body["metadata"] = {{"till", 4}};
    auto paid = Post("/payments", body);
    auto a = Data(paid);
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(Keys(paid),
              (std::vector<std::string>{"id", "order_id", "payment_method_id", "amount", "status",
                                        "transaction_id", "split_number", "split_total", "split_description",
                                        "refund_amount", "metadata", "created_at", "updated_at"}));
    EXPECT_EQ(a["order_id"], sale.id.String());
    EXPECT_EQ(a["payment_method_id"], cash.String());
    EXPECT_EQ(a["amount"], 10);
    EXPECT_EQ(a["status"], "completed");
    EXPECT_EQ(a["split_number"], 1);
    EXPECT_EQ(a["split_total"], 3);
    EXPECT_EQ(a["metadata"], (Json{{"till", 4}}));
    EXPECT_EQ(Stored(a), a);  // the answer is what was stored
    // "partial-refunded" is what an order holds once part of it is paid; no refund has taken place
    // here.
    EXPECT_EQ(OrderRow(sale.id, "status, payment_status"), "pending partial-refunded");
    EXPECT_EQ(StockOf(stocked, outlet), "3");  // nothing moves before the order is settled

    // 25.00 is less than the order's total but more than the 20.00 still open, so the check must
    // count what was paid before.
    ExpectError(Pay(sale.id, cash, 25.00), 500, "internal_error", kCreate,
                "failed to create payment: payment amount exceeds remaining balance");
    auto b = Data(Pay(sale.id, cash, 20.00));
    EXPECT_EQ(b["split_number"], 1);  // omitted: 1 of 1
    EXPECT_EQ(b["split_total"], 1);
    // Optional fields that were not sent are missing from the answer, not null.
    EXPECT_FALSE(b.contains("transaction_id"));
    EXPECT_FALSE(b.contains("metadata"));
    EXPECT_FALSE(b.contains("payment_order_items"));
    EXPECT_EQ(OrderRow(sale.id, "status, payment_status"), "completed completed");
    EXPECT_EQ(StockOf(stocked, outlet), "0");    // 3 less 5, never below 0
    EXPECT_EQ(StockOf(unstocked, outlet), "0");  // a row made at 0
    // What the stock could not cover is in the order's history, after the settling payment, by
    // its payer: product, outlet, missing units, units sold, stock before and after.
    std::map<Uuid, std::string> shortfalls = {{stocked, " 2 5 3 0"}, {unstocked, " 1 1 0 0"}};
    std::string expected;
    // The map is ordered by product id, the order in which a settlement takes stock, so the
    // expected lines match whichever of the two random ids is smaller. For the stocked product " 2
    // 5 3 0" reads: 2 missing, 5 sold, 3 before, 0 after.
    for (const auto& [product, figures] : shortfalls)
        expected += product.String() + " " + outlet.String() + figures + "\n";
    EXPECT_EQ(Oversold(sale.id), expected);
    // Filtering on the admin's id makes this fail if an event, the oversold ones included, was
    // recorded under another user or none.
    EXPECT_EQ(Text("SELECT string_agg(event_type, ' ' ORDER BY seq) FROM order_events WHERE order_id = $1 "
                   "AND user_id = $2",
                   {db::P(sale.id), db::P(tenant_->admin.id)}),
              "order.created payment.created payment.created inventory.oversold inventory.oversold");
    // A settled order has its own cause, separate from the one for too large an amount, even for a
    // single cent.
    ExpectError(Pay(sale.id, cash, 0.01), 500, "internal_error", kCreate,
                "failed to create payment: order is already fully paid");
    // Two rows adding up to 30.00 show that neither refused payment was stored.
    EXPECT_EQ(Text("SELECT concat_ws(' ', count(*), sum(amount)) FROM payments WHERE order_id = $1",
                   {db::P(sale.id)}),
              "2 30.00");
}

// Amounts chosen so that sums and differences taken in doubles miss by a tiny residue. A
// comparison made in doubles, for the balance or for the allocations, would refuse valid payments
// here.
TEST_F(PaymentTest, AmountsCountInCentsWhereBinaryFloatingPointDoesNot) {
    auto cash = Method(*tenant_);
    // 0.30 - 0.10 is below 0.20 in doubles, so the exact remaining balance would be refused.
    auto sale = OpenSimple("0.30");
    ASSERT_EQ(Pay(sale.id, cash, 0.10).status, 200);
    auto rest = Pay(sale.id, cash, 0.20);
    EXPECT_EQ(rest.status, 200) << rest.body;
    EXPECT_EQ(OrderRow(sale.id, "payment_status"), "completed");

    // 0.10 + 0.20 is not 0.30 in doubles.
    auto split = OpenSimple("0.15", 2);
    auto body = Payment(split.id, cash, 0.30);
    // Both parts name the same order line, so a line may appear more than once in a payment. Each
    // part stays an entry of its own and is not merged.
    body["payment_order_items"] = {{{"order_item_id", split.lines[0].String()}, {"amount", 0.10}},
                                   {{"order_item_id", split.lines[0].String()}, {"amount", 0.20}}};
    auto d = Data(Post("/payments", body));
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["payment_order_items"].size(), 2u);
    EXPECT_EQ(d["payment_order_items"][0]["amount"], 0.1);
    EXPECT_EQ(d["payment_order_items"][1]["amount"], 0.2);
    // Written with two decimals at most, with no residue.
    EXPECT_NE(Pay(OpenSimple("1.10").id, cash, 1.1).body.find("\"amount\":1.1,"), std::string::npos);
}

// Sends one body twice: first with parts of 4.00 + 5.00 = 9.00 against a payment of 10.00, which
// is refused, then with the second part corrected to 6.00.
TEST_F(PaymentTest, AllocationsAreStoredWithThePaymentAndMustAddUpToIt) {
    auto cash = Method(*tenant_);
    auto outlet = Outlet(*tenant_);
    auto sale = Open(outlet, {{Product(*tenant_, "4.00"), 1}, {Product(*tenant_, "6.00"), 1}});
    auto body = Payment(sale.id, cash, 10.00);
    body["payment_order_items"] = {{{"order_item_id", sale.lines[0].String()}, {"amount", 4.00}},
                                   {{"order_item_id", sale.lines[1].String()}, {"amount", 5.00}}};
    ExpectError(Post("/payments", body), 500, "internal_error", kCreate,
                "validation error: sum of payment item amounts must equal total payment amount");
    // The retry also shows that the refusal stored nothing: had the first 10.00 been kept, the
    // order would be fully paid and this payment refused.
    body["payment_order_items"][1]["amount"] = 6.00;
    auto r = Post("/payments", body);
    auto d = Data(r);
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["payment_order_items"].size(), 2u);
    const auto& first = d["payment_order_items"][0];
    EXPECT_EQ(Keys(r, "payment_order_items"),
              (std::vector<std::string>{"id", "payment_id", "order_item_id", "amount", "created_at",
                                        "updated_at"}));
    EXPECT_EQ(first["payment_id"], d["id"]);
    EXPECT_EQ(Stored(d), d);
    EXPECT_EQ(first["order_item_id"], sale.lines[0].String());  // in the order sent
    EXPECT_EQ(d["payment_order_items"][1]["order_item_id"], sale.lines[1].String());
    // Sorted by amount because the rows have no order of their own. Cast to text, the amounts also
    // show the two decimals kept in the table.
    EXPECT_EQ(Text("SELECT string_agg(amount::text, ' ' ORDER BY amount) FROM payment_order_items WHERE "
                   "payment_id = $1",
                   {db::P(Uuid::ParseOrNil(d["id"].get<std::string>()))}),
              "4.00 6.00");
}

// Requests go out as tenant_'s admin, while the order, line and method called "theirs" belong to
// other_. In the end no payment may exist on the orders that were tried.
TEST_F(PaymentTest, RequestChecksAndRefusalsAnswerWithTheirCauses) {
    auto cash = Method(*tenant_);
    auto sale = OpenSimple("10.00");
    auto other_sale = OpenSimple("10.00");
    auto theirs = OpenSimple("10.00", 1, *other_);
    auto their_method = Method(*other_);
    auto voided = OpenSimple("10.00");
    // Asserted, because the voided-order case below would test something else if this failed.
    ASSERT_EQ(
        Post("/orders/void", {{"order_id", voided.id.String()}, {"reason", "x"}, {"type", "ALL"}}).status,
        200);
    // Starts from a valid payment of 5.00 on a 10.00 order and applies one change, so that the
    // change alone can be the reason for the refusal.
    auto with = [&](std::function<void(OrderedJson&)> change) {
        auto b = Payment(sale.id, cash, 5.00);
        change(b);
        return b;
    };
    // Rebuilds the validator's message. The key is the full path, with the index for a list
    // element, and the field is just its last name: "PaymentOrderItems[0].Amount" and "Amount".
    auto rule = [](const std::string& key, const std::string& field, const std::string& tag) {
        return fmt::format(
            "Key: 'CreatePaymentRequest.{}' Error:Field validation for '{}' failed on the '{}' tag", key,
            field, tag);
    };
    struct Case {
        std::string name;
        OrderedJson body;
        std::string code, cause;
    };
    // The code tells the stage of the refusal: invalid_request when the body cannot be read,
    // validation_failed when a field breaks a rule, internal_error when the payment itself is
    // refused. An amount of 0 counts as absent and fails "required", while -1 fails "min". Ids of
    // the other organization get the same causes as unknown ones.
    std::vector<Case> cases = {
        {"zero amount", with([](auto& b) { b["amount"] = 0; }), "validation_failed",
         rule("Amount", "Amount", "required")},
        {"negative amount", with([](auto& b) { b["amount"] = -1; }), "validation_failed",
         rule("Amount", "Amount", "min")},
        {"no order", with([](auto& b) { b.erase("order_id"); }), "validation_failed",
         rule("OrderID", "OrderID", "required")},
        {"split below 1", with([](auto& b) { b["split_total"] = -2; }), "validation_failed",
         rule("SplitTotal", "SplitTotal", "min")},
        {"allocation of 0", with([&](auto& b) {
             b["payment_order_items"] = {{{"order_item_id", sale.lines[0].String()}, {"amount", 0}}};
         }),
         "validation_failed", rule("PaymentOrderItems[0].Amount", "Amount", "required")},
        {"less than a cent", with([](auto& b) { b["amount"] = 0.004; }), "invalid_request",
         "json: cannot unmarshal number 0.004 into Go struct field CreatePaymentRequest.amount of type "
         "float64: "
         "at most 2 decimal places"},
        {"unknown order", with([](auto& b) { b["order_id"] = Uuid::NewV4().String(); }), "internal_error",
         "failed to create payment: order not found: record not found"},
        {"their order", with([&](auto& b) { b["order_id"] = theirs.id.String(); }), "internal_error",
         "failed to create payment: order not found: record not found"},
        {"voided order", with([&](auto& b) { b["order_id"] = voided.id.String(); }), "internal_error",
         "failed to create payment: cannot process payment for voided order"},
        {"their method", with([&](auto& b) { b["payment_method_id"] = their_method.String(); }),
         "internal_error", "failed to create payment: payment method not found: record not found"},
        {"unknown method", with([](auto& b) { b["payment_method_id"] = Uuid::NewV4().String(); }),
         "internal_error", "failed to create payment: payment method not found: record not found"},
        {"their line", with([&](auto& b) {
             // The part of 5 equals the payment, so the sum is right and the refusal comes from
             // looking up the line.
             b["payment_order_items"] = {{{"order_item_id", theirs.lines[0].String()}, {"amount", 5}}};
         }),
         "internal_error", "failed to create payment: order item not found: record not found"},
        {"another order's line", with([&](auto& b) {
             // This line belongs to the caller's own organization, so it is found. What refuses it
             // is that it hangs on a different order, hence the different cause.
             b["payment_order_items"] = {{{"order_item_id", other_sale.lines[0].String()}, {"amount", 5}}};
         }),
         "internal_error", "failed to create payment: order item does not belong to this order"},
    };
    // The HTTP status is 500 for all of these refusals, bad input included, so clients can tell
    // them apart only by code and cause.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(Post("/payments", c.body), 500, c.code, kCreate, c.cause);
    }
    // Sent through the raw client because the Post helper takes a JSON object and could not send a
    // broken body.
    auto bad = client_->Post("/api/v1/payments", "{", tenant_->admin.Auth());
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(bad.JsonBody()["errors"][0]["code"], "invalid_request");
    // The three ids are joined into a Postgres array literal, "{a,b,c}", which the query casts to
    // uuid[].
    EXPECT_EQ(
        Text("SELECT count(*) FROM payments WHERE order_id = ANY($1::uuid[])",
             {db::P("{" + sale.id.String() + "," + theirs.id.String() + "," + voided.id.String() + "}")}),
        "0");
    EXPECT_EQ(OrderRow(sale.id, "payment_status"), "pending");
}

// Two lines of one product, 3 + 2 units at 2.00, make 10.00. Voiding one unit of the first line
// lowers the total to 8.00, so a payment of 8.00 settles the order and 4 units leave the stock of
// 10.
TEST_F(PaymentTest, SettlementTakesOnlyTheUnitsNotVoided) {
    auto outlet = Outlet(*tenant_);
    auto product = Product(*tenant_, "2.00");
    Stock(product, outlet, 10);
    auto sale = Open(outlet, {{product, 3}, {product, 2}});
    ASSERT_EQ(
        Post("/orders/void", {{"order_id", sale.id.String()},
                              {"reason", "dropped"},
                              {"type", "ITEM"},
                              {"items", {{{"order_item_id", sale.lines[0].String()}, {"quantity", 1}}}}})
            .status,
        200);
    EXPECT_EQ(OrderRow(sale.id, "total_amount"), "8.00");
    ASSERT_EQ(Pay(sale.id, Method(*tenant_), 8.00).status, 200);
    EXPECT_EQ(StockOf(product, outlet), "6");  // 2 + 2 of the 5 ordered, the voided unit stays
}

// Makes the database refuse the second of two stock changes, after the first has already been
// made. Payment, order status and stock must then be undone together, and the same payment must
// succeed once the cause is gone.
TEST_F(PaymentTest, AFailedStockChangeLeavesNoPaymentStatusOrStockBehind) {
    auto outlet = Outlet(*tenant_);
    auto x = Product(*tenant_, "1.00"), y = Product(*tenant_, "1.00");
    auto first = std::min(x, y), refused = std::max(x, y);  // stock is taken in product-id order
    Stock(first, outlet, 5);
    // The trigger raises an error for one product only, so the stock of the other can still change
    // and there is something to undo.
    Sql("CREATE FUNCTION refuse_stock() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "RAISE EXCEPTION 'stock refused'; END $$");
    Sql(
        fmt::format("CREATE TRIGGER refuse_stock BEFORE INSERT OR UPDATE ON inventory FOR EACH ROW WHEN "
                    "(NEW.product_id = '{}') EXECUTE FUNCTION refuse_stock()",
                    refused.String()));
    // The refused product is listed first on purpose: stock goes by product id and not by line
    // order, so the other product is still taken first.
    auto sale = Open(outlet, {{refused, 1}, {first, 1}});
    auto cash = Method(*tenant_);
    ASSERT_EQ(Pay(sale.id, cash, 1.00).status, 200);  // leaves a balance: no stock taken yet
    auto r = Pay(sale.id, cash, 1.00);
    // Removed before the outcome is checked, since the last payment needs a working table. The
    // trigger goes first because Postgres will not drop a function that a trigger still uses.
    Sql("DROP TRIGGER refuse_stock ON inventory");
    Sql("DROP FUNCTION refuse_stock()");
    EXPECT_EQ(r.status, 500);
    auto error = r.JsonBody()["errors"][0];
    EXPECT_EQ(error["code"], "internal_error");
    EXPECT_EQ(error["entity"], kCreate);
    auto cause = error["cause"].get<std::string>();
    // The start of the cause names the product that failed. What lies between the two checked ends
    // is left open.
    EXPECT_TRUE(cause.starts_with("failed to create payment: failed to adjust inventory for product " +
                                  refused.String() + ": "))
        << cause;
    EXPECT_TRUE(cause.ends_with(": database error")) << cause;  // its own words stay in the log
    // The state after the first payment of 1.00, so only the failed settlement was undone: one
    // payment is stored and the balance is still open.
    EXPECT_EQ(OrderRow(sale.id, "status, payment_status"), "pending partial-refunded");
    EXPECT_EQ(Text("SELECT count(*) FROM payments WHERE order_id = $1", {db::P(sale.id)}), "1");
    EXPECT_EQ(StockOf(first, outlet), "5");  // taken before the refusal, and given back
    // The same request goes through now, which it could not if the failed attempt had left a
    // payment counting towards the total.
    EXPECT_EQ(Pay(sale.id, cash, 1.00).status, 200);
    EXPECT_EQ(StockOf(first, outlet), "4");
}

// Sixteen payers send 1.00 each for an order of 4 x 2.50 = 10.00. Exactly ten may succeed. Without
// a lock or similar guard on the order, several could read the same balance and together pass the
// total.
TEST_F(PaymentTest, ConcurrentPaymentsNeverPassTheTotalAndTakeStockOnce) {
    auto outlet = Outlet(*tenant_);
    auto product = Product(*tenant_, "2.50");
    Stock(product, outlet, 100);
    auto sale = Open(outlet, {{product, 4}});  // 10.00
    auto cash = Method(*tenant_);
    constexpr int kPayers = 16;
    std::atomic<int> taken{0};
    RunTogether(kPayers, [&](int) {
        // Each thread opens its own client, so that the requests can overlap on the server instead
        // of sharing one connection object.
        auto client = server_->Client();
        auto r =
            client->Post("/api/v1/payments", json::Dump(Payment(sale.id, cash, 1.00)), tenant_->admin.Auth());
        if (r.status == 200) {
            ++taken;
            return;
        }
        auto cause = r.JsonBody()["errors"][0]["cause"].get<std::string>();
        // Either cause is accepted for a payer who comes too late, but nothing else: a deadlock or
        // another database error would fail here.
        EXPECT_TRUE(cause == "failed to create payment: payment amount exceeds remaining balance" ||
                    cause == "failed to create payment: order is already fully paid")
            << cause;
    });
    EXPECT_EQ(taken.load(), 10);
    EXPECT_EQ(Text("SELECT sum(amount)::text FROM payments WHERE order_id = $1 AND status = 'completed'",
                   {db::P(sale.id)}),
              "10.00");
    EXPECT_EQ(OrderRow(sale.id, "status, payment_status"), "completed completed");
    // 100 less the 4 units ordered. A settlement run twice would leave 92.
    EXPECT_EQ(StockOf(product, outlet), "96");
}

TEST_F(PaymentTest, ConcurrentSettlementsRecordExactlyTheUnitsTheStockCouldNotCover) {
    // 20 orders of 2 units racing for 25 in stock: 12 are covered, one is short by 1, and the
    // rest by 2 each. The missing units add up to what was sold beyond the stock, whichever order
    // the settlements take the row in.
    auto outlet = Outlet(*tenant_);
    auto product = Product(*tenant_, "1.00");
    Stock(product, outlet, 25);
    auto cash = Method(*tenant_);
    constexpr int kOrders = 20;
    // The orders are opened one after another beforehand, so only the settlements run at the same
    // time.
    std::vector<Uuid> orders;
    for (int i = 0; i < kOrders; ++i) orders.push_back(Open(outlet, {{product, 2}}).id);
    // Each thread pays a different order, so the payments do not compete for an order row. What
    // they share is the stock row of the one product.
    RunTogether(kOrders, [&](int i) {
        auto client = server_->Client();
        auto r =
            client->Post("/api/v1/payments", json::Dump(Payment(orders[static_cast<size_t>(i)], cash, 2.00)),
                         tenant_->admin.Auth());
        // Running out of stock must not refuse a payment: all twenty are accepted although 40
        // units are sold from 25.
        EXPECT_EQ(r.status, 200) << r.body;
    });
    EXPECT_EQ(StockOf(product, outlet), "0");
    // Twelve orders use 24 units, the next finds 1 and misses 1, and the last seven miss 2 each: 8
    // events and 1 + 14 = 15 missing units, which is 40 - 25. The final "t" says that in every
    // event the missing units are 2 less the stock before, with 0 after. The filter on the product
    // keeps out events from other tests of the same organization.
    EXPECT_EQ(Text("SELECT concat_ws(' ', count(*), sum((payload->>'missing_units')::int), "
                   "count(*) FILTER (WHERE (payload->>'missing_units')::int = 1), "
                   "bool_and((payload->>'missing_units')::int = 2 - (payload->>'quantity_before')::int AND "
                   "(payload->>'quantity_after')::int = 0)) FROM order_events WHERE organization_id = $1 "
                   "AND event_type = 'inventory.oversold' AND payload->>'product_id' = $2",
                   {db::P(tenant_->organization_id), db::P(product.String())}),
              "8 15 1 t");
}

// Payments a of 10.00 and b of 5.00 on an order of 30.00, refunded by 4.00 and 5.00. The order
// stays open throughout, so the last steps can show how refunds change the balance.
TEST_F(PaymentTest, ARefundIsTakenOnceUpToThePaymentAndAddsToTheOrder) {
    auto cash = Method(*tenant_);
    auto sale = OpenSimple("30.00");
    auto a = Data(Pay(sale.id, cash, 10.00))["id"].get<std::string>();
    auto b = Data(Pay(sale.id, cash, 5.00))["id"].get<std::string>();
    // 12.00 is less than the 15.00 paid on the order so far, but more than payment a. The limit is
    // the single payment.
    ExpectError(Refund(a, {{"refund_amount", 12.00}}), 500, "internal_error", kRefund,
                "failed to refund payment: refund amount cannot exceed payment amount");
    auto r = Refund(a, {{"refund_amount", 4.00}, {"reason", "cold"}});
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.JsonBody(), (Json{{"success", true}, {"data", nullptr}, {"errors", nullptr}}));
    EXPECT_EQ(
        Text("SELECT concat_ws(' ', status, refund_amount, refund_reason, refunded_by = $2, refunded_at IS "
             "NOT NULL) FROM payments WHERE id = $1",
             {db::P(Uuid::ParseOrNil(a)), db::P(tenant_->admin.id)}),
        "refunded 4.00 cold t t");
    // Refused although 6.00 of the payment was never given back: after one refund, even a partial
    // one, the payment is no longer "completed".
    ExpectError(Refund(a, {{"refund_amount", 1.00}}), 500, "internal_error", kRefund,
                "failed to refund payment: payment is not completed, cannot refund");
    ASSERT_EQ(Refund(b, {{"refund_amount", 5.00}}).status, 200);  // the whole payment; no reason
    // quote_literal makes an empty string visible as '' and leaves NULL as NULL, so this shows
    // that a missing reason is stored as an empty string.
    EXPECT_EQ(
        Text("SELECT quote_literal(refund_reason) FROM payments WHERE id = $1", {db::P(Uuid::ParseOrNil(b))}),
        "''");
    // The refunds add up on the order, which keeps its statuses.
    EXPECT_EQ(OrderRow(sale.id, "refund_amount, status, payment_status, is_refund"),
              "9.00 pending partial-refunded f");
    // What a refunded payment still counts towards what was paid is its amount less the refund:
    // 6.00 of a, none of b.
    ExpectError(Pay(sale.id, cash, 24.01), 500, "internal_error", kCreate,
                "failed to create payment: payment amount exceeds remaining balance");
    // 30.00 - (10.00 - 4.00) - (5.00 - 5.00) = 24.00, the exact remaining balance. One cent more
    // was refused just above.
    EXPECT_EQ(Pay(sale.id, cash, 24.00).status, 200);
    EXPECT_EQ(OrderRow(sale.id, "status, payment_status"), "completed completed");
}

// None of the attempts may change a payment, neither the caller's nor the one of the other
// organization. Both start as completed payments of 10.00, so their state cannot be the reason for
// a refusal.
TEST_F(PaymentTest, RefundChecksAndTenancy) {
    auto cash = Method(*tenant_);
    auto sale = OpenSimple("10.00");
    auto mine = Data(Pay(sale.id, cash, 10.00))["id"].get<std::string>();
    auto theirs_sale = OpenSimple("10.00", 1, *other_);
    auto theirs = Data(Post("/payments", Payment(theirs_sale.id, Method(*other_), 10.00), *other_))["id"]
                      .get<std::string>();
    const std::string rule =
        "Key: 'RefundPaymentRequest.RefundAmount' Error:Field validation for 'RefundAmount' failed on the ";
    // The body is kept as raw text so that a broken one can be sent. An empty cause means that
    // only the code is checked.
    struct Case {
        std::string name, path;
        std::string body;
        std::string code, cause;
    };
    // The path is put into the URL as the payment id, so "x" tests an id that is no UUID. Another
    // organization's payment gives the same cause as an unknown one.
    std::vector<Case> cases = {
        {"not a uuid", "x", R"({"refund_amount":1})", "invalid_id", "invalid UUID length: 1"},
        {"bad body", mine, "{", "invalid_request", ""},
        {"zero", mine, R"({"refund_amount":0})", "validation_failed", rule + "'required' tag"},
        {"negative", mine, R"({"refund_amount":-1})", "validation_failed", rule + "'min' tag"},
        {"long reason", mine,
         json::Dump(OrderedJson{{"refund_amount", 1}, {"reason", std::string(256, 'r')}}),
         "validation_failed",
         "Key: 'RefundPaymentRequest.Reason' Error:Field validation for 'Reason' failed on the 'max' tag"},
        {"less than a cent", mine, R"({"refund_amount":0.001})", "invalid_request",
         "json: cannot unmarshal number 0.001 into Go struct field RefundPaymentRequest.refund_amount of "
         "type "
         "float64: at most 2 decimal places"},
        {"unknown", Uuid::NewV4().String(), R"({"refund_amount":1})", "internal_error",
         "failed to refund payment: payment not found: record not found"},
        {"theirs", theirs, R"({"refund_amount":1})", "internal_error",
         "failed to refund payment: payment not found: record not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = client_->Post("/api/v1/payments/" + c.path + "/refund", c.body, tenant_->admin.Auth());
        // The parser's own wording for a broken body is not fixed here, only the status and the
        // code.
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, 500);
            EXPECT_EQ(r.JsonBody()["errors"][0]["code"], c.code) << r.body;
            continue;
        }
        ExpectError(r, 500, c.code, kRefund, c.cause);
    }
    // Without ORDER BY the two rows may come in either order, which does not matter while both
    // must read "completed".
    EXPECT_EQ(Text("SELECT string_agg(status, ' ') FROM payments WHERE id IN ($1, $2)",
                   {db::P(Uuid::ParseOrNil(mine)), db::P(Uuid::ParseOrNil(theirs))}),
              "completed completed");
}

// Two refunds of 6.00 on a payment of 10.00 start together, and both would pass if each saw it
// still completed. The loser must be refused because of the status, so its check has to see the
// winner's change.
TEST_F(PaymentTest, OfTwoConcurrentRefundsOfOnePaymentOneWins) {
    auto cash = Method(*tenant_);
    auto sale = OpenSimple("10.00");
    auto id = Data(Pay(sale.id, cash, 10.00))["id"].get<std::string>();
    std::atomic<int> ok{0};
    // Each thread writes only to the slot of its own index, so the vector needs no lock.
    std::vector<std::string> causes(2);
    RunTogether(2, [&](int i) {
        auto client = server_->Client();
        auto r = client->Post("/api/v1/payments/" + id + "/refund", R"({"refund_amount":6})",
                              tenant_->admin.Auth());
        if (r.status == 200)
            ++ok;
        else
            causes[static_cast<size_t>(i)] = r.JsonBody()["errors"][0]["cause"].get<std::string>();
    });
    EXPECT_EQ(ok.load(), 1);
    // The winner leaves its slot empty, so the two joined are the loser's cause, whichever thread
    // lost.
    EXPECT_EQ(causes[0] + causes[1], "failed to refund payment: payment is not completed, cannot refund");
    // The order's refund total grew once; a lost race would show as 12.00.
    EXPECT_EQ(OrderRow(sale.id, "refund_amount"), "6.00");
}
