// Voids and order refunds through HTTP against the real database: the worked examples, the
// limits on units and amounts, tenancy, and concurrent voids of one line.
#include <gtest/gtest.h>

#include <atomic>

#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;
using sales::ExpectError;

namespace {

// Each test opens its own orders and asserts twice: on the HTTP reply and on the rows read back
// through LineRow and OrderRow. A Sale's lines follow the order in which its products were passed
// to Open, so in the Example order lines[0] is A and lines[1] is B.
class VoidRefundTest : public sales::SalesSuite<VoidRefundTest> {
protected:
    // The operation names that error replies from the two endpoints are expected to carry.
    static constexpr const char* kVoid = "OrderHandler::VoidOrder";
    static constexpr const char* kRefund = "OrderHandler::RefundOrder";

    // Lines A 2 x 5.00 (cost 2.00) and B 1 x 3.00 (cost 1.00) at 10 % tax: total 14.30.
    Sale Example(const SeededTenant& t = *tenant_) {
        // Worked out: 2 x 5.00 + 3.00 = 13.00 subtotal, 1.30 tax, 14.30 total, and a cost of 2 x
        // 2.00 + 1.00 = 5.00. The amounts asserted in the tests below derive from these, so a
        // changed price here changes them too.
        return Open(Outlet(t, "0.1"), {{Product(t, "5.00", "2.00"), 2}, {Product(t, "3.00", "1.00"), 1}}, t);
    }
    Sale Settled(const SeededTenant& t = *tenant_) {
        auto s = Example(t);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void. The payment must equal the Example total for the order to count as fully
        // paid.
        EXPECT_EQ(Post("/payments", Payment(s.id, Method(t), 14.30), t).status, 200);
        return s;
    }
    // Each pair is an index into s.lines and the units to void. The index is not checked, and a
    // line may be named twice, which the two-entry limit case relies on.
    static OrderedJson Items(const Sale& s, std::vector<std::pair<size_t, int>> units) {
        OrderedJson items = OrderedJson::array();
        for (auto [line, quantity] : units)
            items.push_back({{"order_item_id", s.lines[line].String()}, {"quantity", quantity}});
        return {{"order_id", s.id.String()}, {"reason", "spilt"}, {"type", "ITEM"}, {"items", items}};
    }
    // Carries no items, which are demanded only when the type is ITEM.
    static OrderedJson All(const Sale& s) {
        return {{"order_id", s.id.String()}, {"reason", "walked out"}, {"type", "ALL"}};
    }
    HttpResponse Void(const OrderedJson& body, const SeededTenant& t = *tenant_) {
        return Post("/orders/void", body, t);
    }
    // Takes no tenant, unlike Void, so the tenancy cases pass another tenant's order or line id
    // instead of another login.
    HttpResponse Refund(const Uuid& order, const OrderedJson& body) {
        return Post("/orders/" + order.String() + "/refund", body);
    }
    // The key is the path inside the request and the field its last part, as in Items[0].Quantity
    // and Quantity.
    static std::string VoidRule(const std::string& key, const std::string& field, const std::string& tag) {
        return fmt::format(
            "Key: 'VoidOrderRequest.{}' Error:Field validation for '{}' failed on the '{}' tag", key, field,
            tag);
    }
};

}  // namespace

TEST_F(VoidRefundTest, VoidingUnitsReducesTheOrderAndTheLastUnitsVoidIt) {
    auto s = Example();
    auto r = Void(Items(s, {{0, 1}}));
    EXPECT_EQ(
        r.JsonBody(),
        (Json{{"success", true}, {"data", {{"message", "Order voided successfully"}}}, {"errors", nullptr}}));
    // One voided unit is enough to set the line's status to cancelled; the partial flag and
    // refund_quantity tell that a unit remains. The order itself stays pending.
    EXPECT_EQ(LineRow(s.lines[0],
                      "refund_quantity, refund_amount, is_partially_refunded, is_fully_refunded, status, "
                      "refund_reason"),
              "1 5.00 t f cancelled spilt");
    // One unit of A gone: 13.00 - 5.00 = 8.00, tax 0.80, total 8.80, and cost 5.00 - 2.00 = 3.00.
    EXPECT_EQ(OrderRow(s.id, "subtotal, tax_amount, total_amount, total_cost, status, is_void"),
              "8.00 0.80 8.80 3.00 pending f");

    // Quantities are further units, not new totals: A goes from 1 to 2 of 2 and B from 0 to 1 of
    // 1. With no unit left the order becomes void, although the request type is ITEM.
    ASSERT_EQ(Void(Items(s, {{0, 1}, {1, 1}})).status, 200);
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, is_partially_refunded, is_fully_refunded"), "2 f t");
    // The comparison is done in SQL, so a matching admin id reads back as t.
    EXPECT_EQ(OrderRow(s.id,
                       "subtotal, tax_amount, total_amount, total_cost, status, is_void, void_reason, "
                       "voided_by = '" +
                           tenant_->admin.id.String() + "', voided_at IS NOT NULL"),
              "0.00 0.00 0.00 0.00 cancelled t spilt t t");
    ExpectError(Void(All(s)), 500, "internal_error", kVoid, "failed to void order: order is already voided");
}

TEST_F(VoidRefundTest, AWholeVoidCancelsAnOrderNotFullyPaidAndKeepsItsFigures) {
    auto s = Example();
    auto cash = Method(*tenant_);
    ASSERT_EQ(Pay(s.id, cash, 5.00).status, 200);  // partly paid can still be voided
    ASSERT_EQ(Void(All(s)).status, 200);
    // Unlike voiding by units, a whole void leaves the amounts at 13.00 and 14.30 and the line's
    // refund_quantity at 0. Only the order's payment_status reflects the 5.00 taken; the payment
    // row stays completed, as the last check shows.
    EXPECT_EQ(OrderRow(s.id, "status, is_void, void_reason, subtotal, total_amount, payment_status"),
              "cancelled t walked out 13.00 14.30 partial-refunded");
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, status"), "0 pending");
    EXPECT_EQ(Text("SELECT status FROM payments WHERE order_id = $1", {db::P(s.id)}), "completed");

    // The counterpart: the same order with all 14.30 paid is refused, so the limit lies between
    // partly and fully paid.
    auto paid = Settled();
    ExpectError(Void(All(paid)), 500, "internal_error", kVoid,
                "failed to void order: cannot void fully paid order");
}

TEST_F(VoidRefundTest, VoidChecksAndTheUnitsALineStillHas) {
    auto s = Example();
    // A second order of the same tenant and one of another tenant, because the two are refused
    // differently: a line of the first does not belong to the order, while a line of the second is
    // reported as not found.
    auto other = Example();
    auto theirs = Example(*other_);
    ASSERT_EQ(Void(Items(s, {{0, 1}})).status, 200);  // A has 1 of 2 left
    auto a = s.lines[0].String();
    // Starts from a valid void of B's one unit and breaks one thing, so the broken part is the
    // only reason for refusal. Were it accepted, B's row would no longer read 0 pending at the
    // end.
    auto with = [&](std::function<void(OrderedJson&)> change) {
        auto b = Items(s, {{1, 1}});
        change(b);
        return b;
    };
    struct Case {
        std::string name;
        OrderedJson body;
        std::string code, cause;
    };
    // Request rules answer validation_failed with the rule's text alone; checks against the stored
    // order answer internal_error behind a "failed to void order" prefix. A quantity of 0 trips
    // required, as if missing, and only -1 reaches min. For A, with 1 of 2 units already voided,
    // asking for 3 or for 2 is too many, and two entries of 1 fail together because 1 + 1 + 1 = 3.
    std::vector<Case> cases = {
        {"other type", with([](auto& b) { b["type"] = "SOME"; }), "validation_failed",
         VoidRule("Type", "Type", "oneof")},
        {"item without items", with([](auto& b) { b.erase("items"); }), "validation_failed",
         VoidRule("Items", "Items", "required_if")},
        {"no reason", with([](auto& b) { b["reason"] = ""; }), "validation_failed",
         VoidRule("Reason", "Reason", "required")},
        {"no quantity", with([](auto& b) { b["items"][0]["quantity"] = 0; }), "validation_failed",
         VoidRule("Items[0].Quantity", "Quantity", "required")},
        {"negative quantity", with([](auto& b) { b["items"][0]["quantity"] = -1; }), "validation_failed",
         VoidRule("Items[0].Quantity", "Quantity", "min")},
        {"more than ordered", Items(s, {{0, 3}}), "internal_error",
         "failed to void order: void quantity cannot exceed original quantity for item " + a},
        {"more than left", Items(s, {{0, 2}}), "internal_error",
         "failed to void order: void quantity cannot exceed original quantity for item " + a},
        {"more than left over two entries", Items(s, {{1, 1}, {0, 1}, {0, 1}}), "internal_error",
         "failed to void order: void quantity cannot exceed original quantity for item " + a},
        {"another order's line",
         with([&](auto& b) { b["items"][0]["order_item_id"] = other.lines[0].String(); }), "internal_error",
         "failed to void order: order item does not belong to this order"},
        {"their line", with([&](auto& b) { b["items"][0]["order_item_id"] = theirs.lines[0].String(); }),
         "internal_error", "failed to void order: order item not found: record not found"},
        {"unknown line", with([](auto& b) { b["items"][0]["order_item_id"] = Uuid::NewV4().String(); }),
         "internal_error", "failed to void order: order item not found: record not found"},
        {"their order", All(theirs), "internal_error",
         "failed to void order: order not found: record not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Validation failures are also answered with 500, so the code and cause are what tell the
        // cases apart.
        ExpectError(Void(c.body), 500, c.code, kVoid, c.cause);
    }
    // An unfinished array is not valid JSON, so it goes through the client as raw text instead of
    // through the Void helper, which takes a JSON value. Only the error code is compared.
    auto bad = client_->Post("/api/v1/orders/void", "[", tenant_->admin.Auth());
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(bad.JsonBody()["errors"][0]["code"], "invalid_request");
    // Nothing of a refused void stays, earlier entries of the same request included.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "1");
    // The two-entry case names B first, then A twice, and fails on the last entry. B still at 0
    // shows that the whole request was undone.
    EXPECT_EQ(LineRow(s.lines[1], "refund_quantity, status"), "0 pending");
    EXPECT_EQ(OrderRow(s.id, "subtotal, is_void"), "8.00 f");
    EXPECT_EQ(OrderRow(theirs.id, "status, is_void"), "pending f");
}

TEST_F(VoidRefundTest, ConcurrentVoidsOfOneLineNeverTakeMoreUnitsThanItHas) {
    auto outlet = Outlet(*tenant_);
    // The second line keeps the order from running empty. Without it the fifth void would void the
    // order, and later requests could be refused for that instead of for the quantity. No tax
    // applies, so total and subtotal agree.
    auto s = Open(outlet, {{Product(*tenant_, "1.10"), 5}, {Product(*tenant_, "2.00"), 1}});
    std::atomic<int> ok{0};
    // Eight requests for five units, so exactly three have to lose. Each call uses its own client.
    RunTogether(8, [&](int) {
        auto client = server_->Client();
        auto r = client->Post("/api/v1/orders/void", json::Dump(Items(s, {{0, 1}})), tenant_->admin.Auth());
        if (r.status == 200) {
            ++ok;
            return;
        }
        // A loser must be refused for the quantity; a lock or transaction error surfacing here
        // would fail the test too.
        EXPECT_EQ(r.JsonBody()["errors"][0]["cause"],
                  "failed to void order: void quantity cannot exceed original quantity for item " +
                      s.lines[0].String());
    });
    // Five units at 1.10 make 5.50, and the order drops from 7.50 to the other line's 2.00. A lost
    // update would show as more than five successes or as a sum that does not match them.
    EXPECT_EQ(ok.load(), 5);
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, refund_amount, is_fully_refunded"), "5 5.50 t");
    EXPECT_EQ(OrderRow(s.id, "subtotal, total_amount, is_void"), "2.00 2.00 f");
}

TEST_F(VoidRefundTest, ARefundByAmountIsTakenOnceUpToTheTotal) {
    auto s = Settled();
    // The payment's id is read from the database because Settled hands back only the sale.
    auto cash = Text("SELECT id::text FROM payments WHERE order_id = $1", {db::P(s.id)});
    ASSERT_EQ(Post("/payments/" + cash + "/refund", {{"refund_amount", 1.00}}).status, 200);
    // One cent over the 14.30 total. The 1.00 already refunded on the payment does not lower the
    // limit, since 14.30 is accepted next.
    ExpectError(Refund(s.id, {{"refund_amount", 14.31}}), 500, "internal_error", kRefund,
                "failed to refund order: refund amount cannot exceed order total");
    auto r = Refund(s.id, {{"refund_amount", 14.30}});
    EXPECT_EQ(r.JsonBody(), (Json{{"success", true}, {"data", nullptr}, {"errors", nullptr}}));
    // The amount replaces what the payment refund recorded; statuses and stock stay.
    EXPECT_EQ(OrderRow(s.id, "refund_amount, is_refund, refund_reason, refunded_by = '" +
                                 tenant_->admin.id.String() + "', status, payment_status"),
              "14.30 t No reason provided t completed completed");
    // An order refund happens once, whichever form the second request takes. The earlier payment
    // refund did not count as one, or the 14.30 would have been refused.
    ExpectError(Refund(s.id, {{"order_items", {{{"order_item_id", s.lines[0].String()}}}}}), 500,
                "internal_error", kRefund, "failed to refund order: order is already refunded");
}

TEST_F(VoidRefundTest, ARefundByLinesTakesWhatEachLineStillHas) {
    // The worked example: line A with neither quantity nor amount refunds its two units.
    auto s = Settled();
    ASSERT_EQ(Refund(s.id, {{"order_items", {{{"order_item_id", s.lines[0].String()}}}}}).status, 200);
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, refund_amount, is_fully_refunded, refund_reason"),
              "2 10.00 t No reason provided");
    // Line refunds use the price without tax: 2 x 5.00 = 10.00.
    EXPECT_EQ(OrderRow(s.id, "refund_amount, is_refund, refund_reason"), "10.00 t No reason provided");

    // One unit at its price, and a line's own amount and reason.
    auto t = Settled();
    // A gives 1 x 5.00 and falls back to the request's reason, while B's own amount replaces its
    // 3.00 price and its own reason wins. B names no quantity, so its one unit is recorded. The
    // order gets 5.00 + 0.50 = 5.50.
    ASSERT_EQ(
        Refund(t.id,
               {{"reason", "late"},
                {"order_items",
                 {{{"order_item_id", t.lines[0].String()}, {"refund_quantity", 1}},
                  {{"order_item_id", t.lines[1].String()}, {"refund_amount", 0.5}, {"reason", "cold"}}}}})
            .status,
        200);
    EXPECT_EQ(LineRow(t.lines[0], "refund_quantity, refund_amount, is_partially_refunded, refund_reason"),
              "1 5.00 t late");
    EXPECT_EQ(LineRow(t.lines[1], "refund_quantity, refund_amount, refund_reason"), "1 0.50 cold");
    EXPECT_EQ(OrderRow(t.id, "refund_amount, refund_reason"), "5.50 late");

    // A unit voided before payment is not there to refund: the default is what is left.
    auto v = Example();
    ASSERT_EQ(Void(Items(v, {{0, 1}})).status, 200);
    // After the void the total is 8.80, so this amount settles the order and makes it refundable.
    ASSERT_EQ(Pay(v.id, Method(*tenant_), 8.80).status, 200);
    // The voided unit counts against the line: 1 voided + 2 asked = 3, over the 2 ordered.
    ExpectError(
        Refund(v.id, {{"order_items", {{{"order_item_id", v.lines[0].String()}, {"refund_quantity", 2}}}}}),
        500, "internal_error", kRefund,
        "failed to refund order: refund quantity cannot exceed original quantity");
    ASSERT_EQ(Refund(v.id, {{"order_items", {{{"order_item_id", v.lines[0].String()}}}}}).status, 200);
    // The line's columns add up voids and refunds, 1 + 1 units and 5.00 + 5.00, whereas the
    // order's refund_amount holds only the 5.00 refunded after payment.
    EXPECT_EQ(LineRow(v.lines[0], "refund_quantity, refund_amount"), "2 10.00");
    EXPECT_EQ(OrderRow(v.id, "refund_amount"), "5.00");
}

TEST_F(VoidRefundTest, RefundChecksAndLimits) {
    auto s = Settled();
    // Settled as well, so a refusal comes from the tenant and not from a missing payment.
    auto theirs = Settled(*other_);
    auto partly = Example();
    ASSERT_EQ(Pay(partly.id, Method(*tenant_), 1.00).status, 200);
    // Builds one order_items entry, with the extra keys added after the line id.
    auto line = [&](const Uuid& id, OrderedJson extra = OrderedJson::object()) {
        OrderedJson e = {{"order_item_id", id.String()}};
        for (auto& [k, v] : extra.items()) e[k] = v;
        return e;
    };
    struct Case {
        std::string name;
        Uuid order;
        OrderedJson body;
        std::string code, cause;
    };
    // Stops before the field name; each case appends the field, its closing quote and the failed
    // tag.
    const std::string rule = "Key: 'RefundOrderRequest.";
    // An amount of 0 passes the min tag and is caught by a later check with its own message, while
    // -1 fails the tag. Limits hold across entries: 2 + 1 = 3 units of A exceed 2, and 10 + 4.31 =
    // 14.31 exceeds the total of 14.30.
    std::vector<Case> cases = {
        {"neither", s.id, OrderedJson::object(), "internal_error",
         "validation error: must specify either refund amount or order items to refund"},
        {"both",
         s.id,
         {{"refund_amount", 1}, {"order_items", {line(s.lines[0])}}},
         "internal_error",
         "validation error: cannot specify both refund amount and order items"},
        {"zero amount",
         s.id,
         {{"refund_amount", 0}},
         "internal_error",
         "validation error: refund amount must be greater than zero"},
        {"negative amount",
         s.id,
         {{"refund_amount", -1}},
         "validation_failed",
         rule + "RefundAmount' Error:Field validation for 'RefundAmount' failed on the 'min' tag"},
        {"negative quantity",
         s.id,
         {{"order_items", {line(s.lines[0], {{"refund_quantity", -1}})}}},
         "validation_failed",
         rule + "OrderItems[0].RefundQuantity' Error:Field validation for 'RefundQuantity' failed on the "
                "'min' tag"},
        {"long reason",
         s.id,
         {{"refund_amount", 1}, {"reason", std::string(256, 'r')}},
         "validation_failed",
         rule + "Reason' Error:Field validation for 'Reason' failed on the 'max' tag"},
        {"not paid",
         partly.id,
         {{"refund_amount", 1}},
         "internal_error",
         "failed to refund order: order is not paid, cannot refund"},
        {"their order",
         theirs.id,
         {{"refund_amount", 1}},
         "internal_error",
         "failed to refund order: order not found: record not found"},
        {"their line",
         s.id,
         {{"order_items", {line(theirs.lines[0])}}},
         "internal_error",
         "failed to refund order: order item not found: record not found"},
        {"another order's line",
         s.id,
         {{"order_items", {line(partly.lines[0])}}},
         "internal_error",
         "failed to refund order: order item does not belong to this order"},
        {"more units than ordered",
         s.id,
         {{"order_items", {line(s.lines[0], {{"refund_quantity", 3}})}}},
         "internal_error",
         "failed to refund order: refund quantity cannot exceed original quantity"},
        {"more units over two entries",
         s.id,
         {{"order_items",
           {line(s.lines[0], {{"refund_quantity", 2}}), line(s.lines[0], {{"refund_quantity", 1}})}}},
         "internal_error",
         "failed to refund order: refund quantity cannot exceed original quantity"},
        {"more than the total",
         s.id,
         {{"order_items",
           {line(s.lines[0], {{"refund_amount", 10}}), line(s.lines[1], {{"refund_amount", 4.31}})}}},
         "internal_error",
         "failed to refund order: refund amount cannot exceed order total"},
    };
    // Most cases share one settled order, which works only while every refusal leaves it
    // unrefunded: a refund that slipped through would make the later ones fail as already
    // refunded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(Refund(c.order, c.body), 500, c.code, kRefund, c.cause);
    }
    // The path id is parsed as a UUID, and "x" has length 1.
    ExpectError(Post("/orders/x/refund", {{"refund_amount", 1}}), 500, "invalid_id", kRefund,
                "invalid UUID length: 1");
    // Refused refunds leave nothing, and the whole total by lines is still allowed.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "0");
    EXPECT_EQ(OrderRow(s.id, "is_refund, refund_amount"), "f 0.00");
    EXPECT_EQ(OrderRow(theirs.id, "is_refund"), "f");
    // Explicit amounts are held to the order total, not to the line price: 4.30 for B, priced
    // 3.00, passes because 10 + 4.30 is exactly 14.30.
    ASSERT_EQ(
        Refund(s.id,
               {{"order_items",
                 {line(s.lines[0], {{"refund_amount", 10}}), line(s.lines[1], {{"refund_amount", 4.30}})}}})
            .status,
        200);
    EXPECT_EQ(OrderRow(s.id, "refund_amount"), "14.30");
}
