// Voids and order refunds through HTTP against the real database: the worked examples, the
// limits on units and amounts, tenancy, and concurrent voids of one line.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;
using sales::ExpectError;

namespace {

// Fixture for voids and refunds sent as HTTP requests. Example opens an unpaid order and Settled
// pays one in full; Items and All build void bodies from such a Sale, and Void and Refund post
// them. The tests then compare the order, line and payment rows with the reply. Void can act for
// another tenant, while Refund passes none and so uses the default of Post.
class VoidRefundTest : public sales::SalesSuite<VoidRefundTest> {
protected:
    // The handler names that ExpectError looks for in an error reply, so a refusal raised by
    // another handler does not pass the check.
    static constexpr const char* kVoid = "OrderHandler::VoidOrder";
    static constexpr const char* kRefund = "OrderHandler::RefundOrder";

    // Lines A 2 x 5.00 (cost 2.00) and B 1 x 3.00 (cost 1.00) at 10 % tax: total 14.30.
    Sale Example(const SeededTenant& t = *tenant_) {
        // The order of the products fixes the indexes used throughout: lines[0] is A and lines[1]
        // is B. Subtotal 2 x 5.00 + 3.00 = 13.00, tax 1.30, total 14.30, cost 2 x 2.00 + 1.00 =
        // 5.00.
        return Open(Outlet(t, "0.1"), {{Product(t, "5.00", "2.00"), 2}, {Product(t, "3.00", "1.00"), 1}}, t);
    }
    Sale Settled(const SeededTenant& t = *tenant_) {
        // The amount paid must equal the total of Example, so a change to its prices or tax has to
        // be made here too. The check is an EXPECT because a fatal ASSERT cannot be used in a
        // function that returns a value.
        auto s = Example(t);
        EXPECT_EQ(Post("/payments", Payment(s.id, Method(t), 14.30), t).status, 200);
        return s;
    }
    // Each pair is an index into the lines of the sale and a number of units. A line named twice
    // stays two entries, which the tests use to check that units are added up across one request.
    static OrderedJson Items(const Sale& s, std::vector<std::pair<size_t, int>> units) {
        OrderedJson items = OrderedJson::array();
        for (auto [line, quantity] : units)
            items.push_back({{"order_item_id", s.lines[line].String()}, {"quantity", quantity}});
        return {{"order_id", s.id.String()}, {"reason", "spilt"}, {"type", "ITEM"}, {"items", items}};
    }
    // Carries no items key: type ALL is accepted without one, while type ITEM without it fails the
    // required_if rule.
    static OrderedJson All(const Sale& s) {
        return {{"order_id", s.id.String()}, {"reason", "walked out"}, {"type", "ALL"}};
    }
    HttpResponse Void(const OrderedJson& body, const SeededTenant& t = *tenant_) {
        return Post("/orders/void", body, t);
    }
    HttpResponse Refund(const Uuid& order, const OrderedJson& body) {
        return Post("/orders/" + order.String() + "/refund", body);
    }
    // The key is the full path inside the request and the field is only its last part, for example
    // "Items[0].Quantity" and "Quantity" with the tag "min".
    static std::string VoidRule(const std::string& key, const std::string& field, const std::string& tag) {
        return fmt::format(
            "Key: 'VoidOrderRequest.{}' Error:Field validation for '{}' failed on the '{}' tag", key, field,
            tag);
    }
};

}  // namespace

TEST_F(VoidRefundTest, VoidingUnitsReducesTheOrderAndTheLastUnitsVoidIt) {
    auto s = Example();
    // One unit of A goes: subtotal 13.00 - 5.00 = 8.00, tax 0.80, total 8.80, and cost 5.00 - 2.00
    // = 3.00.
    auto r = Void(Items(s, {{0, 1}}));
    EXPECT_EQ(
        r.JsonBody(),
        (Json{{"success", true}, {"data", {{"message", "Order voided successfully"}}}, {"errors", nullptr}}));
    // The line already reads cancelled with one of its two units left, so the two refund flags,
    // not the status, tell a partial void from a full one.
    EXPECT_EQ(LineRow(s.lines[0],
                      "refund_quantity, refund_amount, is_partially_refunded, is_fully_refunded, status, "
                      "refund_reason"),
              "1 5.00 t f cancelled spilt");
    EXPECT_EQ(OrderRow(s.id, "subtotal, tax_amount, total_amount, total_cost, status, is_void"),
              "8.00 0.80 8.80 3.00 pending f");

    // Takes the last unit of A and the only unit of B. With no units left the order itself becomes
    // void, though the request was of type ITEM.
    ASSERT_EQ(Void(Items(s, {{0, 1}, {1, 1}})).status, 200);
    // The partial flag is cleared when the full one is set; the two are not both true.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, is_partially_refunded, is_fully_refunded"), "2 f t");
    // The figures reach zero because each unit was taken off. The order takes its void_reason from
    // the request that removed the last units.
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
    // Partly paid: voided once the money is given back, never with it.
    auto payment = Data(Pay(s.id, cash, 5.00))["id"].get<std::string>();
    // 5.00 of the 14.30 is paid, so the refusal names the sum to give back. A fully paid order
    // gets a different cause, checked at the end of this test.
    ExpectError(Void(All(s)), 500, "internal_error", kVoid,
                "failed to void order: cannot void order with money paid on it: refund 5.00 first");
    ASSERT_EQ(Post("/payments/" + payment + "/refund", {{"refund_amount", 5.00}}).status, 200);
    ASSERT_EQ(Void(All(s)).status, 200);
    // Unlike a void of the same units by lines, which brings the figures to 0.00, a whole void
    // leaves 13.00 and 14.30 in place.
    EXPECT_EQ(OrderRow(s.id, "status, is_void, void_reason, subtotal, total_amount, payment_status"),
              "cancelled t walked out 13.00 14.30 partial-refunded");
    // A whole void marks the order alone: the line keeps its status and counts no voided units.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, status"), "0 pending");
    EXPECT_EQ(Text("SELECT status FROM payments WHERE order_id = $1", {db::P(s.id)}), "refunded");

    auto paid = Settled();
    ExpectError(Void(All(paid)), 500, "internal_error", kVoid,
                "failed to void order: cannot void fully paid order");
}

TEST_F(VoidRefundTest, VoidChecksAndTheUnitsALineStillHas) {
    // Three orders to tell apart: the one being voided, another of the same tenant, and one of
    // another tenant.
    auto s = Example();
    auto other = Example();
    auto theirs = Example(*other_);
    ASSERT_EQ(Void(Items(s, {{0, 1}})).status, 200);  // A has 1 of 2 left
    auto a = s.lines[0].String();
    // Starts each time from a fresh, valid void of one unit of B and lets the caller spoil one
    // part of it, so the refusal can only come from that change.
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
    // A quantity of 0 fails as "required", since a zero counts as absent, and only -1 reaches
    // "min". In the case of two entries, B and the first unit of A are fine on their own, but 1
    // already voided + 1 + 1 exceeds the 2 ordered. A line of another tenant gives the same cause
    // as an unknown id, while a line of another order of this tenant is found and then refused.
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
    // The cases share one order and rely on each refusal changing nothing: if one took a unit, the
    // counts that later cases depend on would shift.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(Void(c.body), 500, c.code, kVoid, c.cause);
    }
    // Goes through the client directly, because the Void helper takes a JSON value and cannot
    // carry broken text. A body that does not parse gives invalid_request instead of
    // validation_failed.
    auto bad = client_->Post("/api/v1/orders/void", "[", tenant_->admin.Auth());
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(bad.JsonBody()["errors"][0]["code"], "invalid_request");
    // Nothing of a refused void stays, earlier entries of the same request included.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "1");
    // B came first in the request with two entries for A, so a count of 0 shows that an entry
    // already handled was undone with the rest.
    EXPECT_EQ(LineRow(s.lines[1], "refund_quantity, status"), "0 pending");
    // 13.00 less the one unit of A voided at the start of the test.
    EXPECT_EQ(OrderRow(s.id, "subtotal, is_void"), "8.00 f");
    EXPECT_EQ(OrderRow(theirs.id, "status, is_void"), "pending f");
}

TEST_F(VoidRefundTest, ConcurrentVoidsOfOneLineNeverTakeMoreUnitsThanItHas) {
    auto outlet = Outlet(*tenant_);
    // The second line keeps the order from running out of units. Without it the fifth void would
    // void the whole order, and the remaining requests would be refused for that reason instead of
    // for the quantity.
    auto s = Open(outlet, {{Product(*tenant_, "1.10"), 5}, {Product(*tenant_, "2.00"), 1}});
    std::atomic<int> ok{0};
    RunTogether(8, [&](int) {
        // Every call makes its own client, so the requests do not share the fixture's client_
        // while they run side by side.
        auto client = server_->Client();
        auto r = client->Post("/api/v1/orders/void", json::Dump(Items(s, {{0, 1}})), tenant_->admin.Auth());
        if (r.status == 200) {
            ++ok;
            return;
        }
        // The losers must fail on the quantity limit itself; a lock error or any other failure
        // would show here.
        EXPECT_EQ(r.JsonBody()["errors"][0]["cause"],
                  "failed to void order: void quantity cannot exceed original quantity for item " +
                      s.lines[0].String());
    });
    // Eight requests of one unit compete for five units: exactly five pass and three are refused.
    // Fewer would mean a void refused without cause, more a unit taken twice.
    EXPECT_EQ(ok.load(), 5);
    // 5 x 1.10 = 5.50, so no concurrent update of the amount was lost either.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, refund_amount, is_fully_refunded"), "5 5.50 t");
    // Only the 2.00 line is left, and the outlet here has no tax, so subtotal and total agree.
    EXPECT_EQ(OrderRow(s.id, "subtotal, total_amount, is_void"), "2.00 2.00 f");
}

TEST_F(VoidRefundTest, ARefundByAmountIsTakenOnceUpToTheTotal) {
    auto s = Settled();
    // Settled makes a single payment, so the query gives one id.
    auto cash = Text("SELECT id::text FROM payments WHERE order_id = $1", {db::P(s.id)});
    ASSERT_EQ(Post("/payments/" + cash + "/refund", {{"refund_amount", 1.00}}).status, 200);
    // Two limits apply. 14.31 is above the order total of 14.30 and is refused for that, although
    // less than 14.30 is left to refund.
    ExpectError(Refund(s.id, {{"refund_amount", 14.31}}), 500, "internal_error", kRefund,
                "failed to refund order: refund amount cannot exceed order total");
    // The payment refund counts: 13.30 is left.
    ExpectError(Refund(s.id, {{"refund_amount", 14.30}}), 500, "internal_error", kRefund,
                "failed to refund order: refund amount cannot exceed the amount paid: 13.30 left to refund");
    // Exactly what is left is accepted: 14.30 paid less the 1.00 given back through the payment.
    // That earlier refund did not use up the order's own refund, which can be made once.
    auto r = Refund(s.id, {{"refund_amount", 13.30}});
    EXPECT_EQ(r.JsonBody(), (Json{{"success", true}, {"data", nullptr}, {"errors", nullptr}}));
    // The amount adds to what the payment refund recorded; statuses and stock stay.
    EXPECT_EQ(OrderRow(s.id, "refund_amount, is_refund, refund_reason, refunded_by = '" +
                                 tenant_->admin.id.String() + "', status, payment_status"),
              "14.30 t No reason provided t completed completed");
    // The order refund is now used up, so a refund by lines is refused as well, whatever the lines
    // still hold.
    ExpectError(Refund(s.id, {{"order_items", {{{"order_item_id", s.lines[0].String()}}}}}), 500,
                "internal_error", kRefund, "failed to refund order: order is already refunded");
}

TEST_F(VoidRefundTest, ARefundByLinesTakesWhatEachLineStillHas) {
    // The worked example: line A with neither quantity nor amount refunds its two units.
    auto s = Settled();
    // With no quantity given the line refunds all it has left, and with no amount given it refunds
    // units times price: 2 x 5.00 = 10.00, without the tax.
    ASSERT_EQ(Refund(s.id, {{"order_items", {{{"order_item_id", s.lines[0].String()}}}}}).status, 200);
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity, refund_amount, is_fully_refunded, refund_reason"),
              "2 10.00 t No reason provided");
    EXPECT_EQ(OrderRow(s.id, "refund_amount, is_refund, refund_reason"), "10.00 t No reason provided");

    // One unit at its price, and a line's own amount and reason.
    auto t = Settled();
    // A gives one unit at its price, 5.00. B names an amount but no quantity, so its one unit
    // counts as refunded for 0.50. Together the order refunds 5.50.
    ASSERT_EQ(
        Refund(t.id,
               {{"reason", "late"},
                {"order_items",
                 {{{"order_item_id", t.lines[0].String()}, {"refund_quantity", 1}},
                  {{"order_item_id", t.lines[1].String()}, {"refund_amount", 0.5}, {"reason", "cold"}}}}})
            .status,
        200);
    // A has no reason of its own and takes the one of the request; B keeps its own, "cold".
    EXPECT_EQ(LineRow(t.lines[0], "refund_quantity, refund_amount, is_partially_refunded, refund_reason"),
              "1 5.00 t late");
    EXPECT_EQ(LineRow(t.lines[1], "refund_quantity, refund_amount, refund_reason"), "1 0.50 cold");
    EXPECT_EQ(OrderRow(t.id, "refund_amount, refund_reason"), "5.50 late");

    // A unit voided before payment is not there to refund: the default is what is left.
    auto v = Example();
    // The void lowers the total to 8.80, and the payment that follows must be exactly that to
    // settle the order; a refund needs a fully paid order.
    ASSERT_EQ(Void(Items(v, {{0, 1}})).status, 200);
    ASSERT_EQ(Pay(v.id, Method(*tenant_), 8.80).status, 200);
    // One voided unit plus two to refund makes three, above the two ordered, though the request
    // alone would fit the line.
    ExpectError(
        Refund(v.id, {{"order_items", {{{"order_item_id", v.lines[0].String()}, {"refund_quantity", 2}}}}}),
        500, "internal_error", kRefund,
        "failed to refund order: refund quantity cannot exceed original quantity");
    ASSERT_EQ(Refund(v.id, {{"order_items", {{{"order_item_id", v.lines[0].String()}}}}}).status, 200);
    // Voids and refunds are counted in the same columns of the line: one voided and one refunded
    // unit give 2 and 10.00.
    EXPECT_EQ(LineRow(v.lines[0], "refund_quantity, refund_amount"), "2 10.00");
    // The order counts only money given back, so the voided unit, which was never paid, is not in
    // it.
    EXPECT_EQ(OrderRow(v.id, "refund_amount"), "5.00");
}

TEST_F(VoidRefundTest, RefundChecksAndLimits) {
    // One fully paid order, one of another tenant, and one of which only 1.00 of 14.30 is paid.
    auto s = Settled();
    auto theirs = Settled(*other_);
    auto partly = Example();
    ASSERT_EQ(Pay(partly.id, Method(*tenant_), 1.00).status, 200);
    // Builds one entry of order_items; the extra keys are added after the id and would replace it
    // if they had the same name.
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
    const std::string rule = "Key: 'RefundOrderRequest.";
    // An amount of 0 passes the field rules and is refused by the later check, while -1 stops at
    // the "min" rule. Limits hold over the whole request: entries of 2 and 1 units ask for 3 of
    // the 2 units of A, and 10 + 4.31 = 14.31 is above the total of 14.30, though either entry
    // alone would fit.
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
    // Most cases use the same order, so a refusal must not mark it as refunded; otherwise the
    // following cases would fail with "order is already refunded".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(Refund(c.order, c.body), 500, c.code, kRefund, c.cause);
    }
    // The id in the path is checked before the order is looked up, and the cause states the length
    // of the text sent, 1 for "x".
    ExpectError(Post("/orders/x/refund", {{"refund_amount", 1}}), 500, "invalid_id", kRefund,
                "invalid UUID length: 1");
    // Refused refunds leave nothing, and the whole total by lines is still allowed.
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "0");
    EXPECT_EQ(OrderRow(s.id, "is_refund, refund_amount"), "f 0.00");
    EXPECT_EQ(OrderRow(theirs.id, "is_refund"), "f");
    // 10 + 4.30 meets the total exactly. The 4.30 for B is above its price of 3.00: an amount
    // given for a line is held to the limits of the order, not to the price of the line.
    ASSERT_EQ(
        Refund(s.id,
               {{"order_items",
                 {line(s.lines[0], {{"refund_amount", 10}}), line(s.lines[1], {{"refund_amount", 4.30}})}}})
            .status,
        200);
    EXPECT_EQ(OrderRow(s.id, "refund_amount"), "14.30");
}

TEST_F(VoidRefundTest, RefundsOfBothKindsNeverPassWhatWasPaid) {
    // An order of 50.00 paid by one payment, then refunded in these steps, in this order.
    struct Step {
        bool by_payment;  // else an order refund by amount
        double amount;
        std::string cause;  // empty: accepted
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::string refund_amount;  // the order's, afterwards
    };
    // Both ways of refunding end in the same wording, so the steps only append the sum still left.
    // The prefix shows which of the two refused.
    const std::string order_refused = "failed to refund order: refund amount cannot exceed the amount paid: ";
    const std::string payment_refused =
        "failed to refund payment: refund amount cannot exceed the amount paid: ";
    // In the second case 50 - 30 leaves 20.00, so 20.01 is refused and 20 then passes. No case has
    // more than one accepted order refund, since a second one would be refused as already refunded
    // rather than for the amount.
    const std::vector<Case> cases = {
        {"order refund, then the payment",
         {{false, 50, ""}, {true, 50, payment_refused + "0.00 left to refund"}},
         "50.00"},
        {"order refund in part, then the payment beyond what is left",
         {{false, 30, ""}, {true, 20.01, payment_refused + "20.00 left to refund"}, {true, 20, ""}},
         "50.00"},
        {"payment refund, then the order beyond what is left",
         {{true, 20, ""}, {false, 50, order_refused + "30.00 left to refund"}, {false, 30, ""}},
         "50.00"},
        {"payment refunded in full, then the order",
         {{true, 50, ""}, {false, 0.01, order_refused + "0.00 left to refund"}},
         "50.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new order for each case, because the refunds of one case use up all that was paid.
        auto s = OpenSimple("50.00");
        auto payment = Data(Pay(s.id, Method(*tenant_), 50.00))["id"].get<std::string>();
        for (const auto& step : c.steps) {
            auto r = step.by_payment
                         ? Post("/payments/" + payment + "/refund", {{"refund_amount", step.amount}})
                         : Refund(s.id, {{"refund_amount", step.amount}});
            if (step.cause.empty())
                EXPECT_EQ(r.status, 200) << r.body;
            else
                ExpectError(r, 500, "internal_error",
                            step.by_payment ? "OrderHandler::RefundPayment" : kRefund, step.cause);
        }
        // The order's refund_amount is every refund made; a refused one left nothing.
        EXPECT_EQ(OrderRow(s.id, "refund_amount"), c.refund_amount);
        // Checks the order's sum against its two sources: what the payment row recorded and the
        // amounts in the order.refunded events. The coalesce matters in the last case, where no
        // order refund passed: the sum over no rows is null and would make the comparison null.
        // The join gives one row because each order here has one payment.
        EXPECT_EQ(
            Text(
                "SELECT (o.refund_amount = p.refund_amount + coalesce((SELECT sum((payload->>'refund_amount')"
                "::numeric) FROM order_events WHERE order_id = o.id AND event_type = 'order.refunded'), "
                "0))::text FROM orders o JOIN payments p ON p.order_id = o.id WHERE o.id = $1",
                {db::P(s.id)}),
            "true");
    }

    // Refunds by lines count the same way.
    auto s = Settled();
    auto payment = Text("SELECT id::text FROM payments WHERE order_id = $1", {db::P(s.id)});
    ASSERT_EQ(Post("/payments/" + payment + "/refund", {{"refund_amount", 10.00}}).status, 200);
    // 14.30 - 10.00 leaves 4.30. Line A gives no amount and so asks for 2 x 5.00 = 10.00, which is
    // too much.
    ExpectError(Refund(s.id, {{"order_items", {{{"order_item_id", s.lines[0].String()}}}}}), 500,
                "internal_error", kRefund, order_refused + "4.30 left to refund");
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "0");
    // The 4.30 that is left can still go out through line B, which brings the order to its full
    // 14.30.
    ASSERT_EQ(
        Refund(s.id, {{"order_items", {{{"order_item_id", s.lines[1].String()}, {"refund_amount", 4.30}}}}})
            .status,
        200);
    EXPECT_EQ(OrderRow(s.id, "refund_amount, is_refund"), "14.30 t");
}

TEST_F(VoidRefundTest, ConcurrentRefundsOfBothKindsNeverPassWhatWasPaid) {
    // 50.00 paid in ten payments of 5.00; twenty refunds at once: each payment refunded in full,
    // and ten order refunds of 30.00 (of which one at most can pass).
    auto s = OpenSimple("50.00");
    auto cash = Method(*tenant_);
    std::vector<std::string> payments;
    // Paid one after another before the race starts; the order refunds need the order fully paid.
    for (int i = 0; i < 10; ++i) payments.push_back(Data(Pay(s.id, cash, 5.00))["id"].get<std::string>());
    ASSERT_EQ(OrderRow(s.id, "payment_status"), "completed");
    std::atomic<int> by_payment{0}, by_order{0};
    // Even numbers refund payment i / 2, so each of the ten payments is tried once; odd numbers
    // send the order refund of 30.
    RunTogether(20, [&](int i) {
        auto client = server_->Client();
        const bool payment = i % 2 == 0;
        auto r = payment
                     ? client->Post("/api/v1/payments/" + payments[static_cast<size_t>(i / 2)] + "/refund",
                                    R"({"refund_amount":5})", tenant_->admin.Auth())
                     : client->Post("/api/v1/orders/" + s.id.String() + "/refund", R"({"refund_amount":30})",
                                    tenant_->admin.Auth());
        if (r.status == 200) {
            ++(payment ? by_payment : by_order);
            return;
        }
        // Either handler may refuse, each with its own prefix, so the shared part is searched for.
        // Only order refunds can meet the second cause, after one of them has passed.
        auto cause = r.JsonBody()["errors"][0]["cause"].get<std::string>();
        EXPECT_TRUE(cause.find("refund amount cannot exceed the amount paid: ") != std::string::npos ||
                    cause == "failed to refund order: order is already refunded")
            << cause;
    });
    EXPECT_LE(by_order.load(), 1);
    // Two outcomes are possible. If an order refund passes, 20.00 remains for the payments, so
    // four of them pass: 4 x 5 + 30 = 50. If five payments come first, only 25.00 is left, every
    // order refund fails and all ten payments pass: 10 x 5 = 50.
    const int refunded = 5 * by_payment.load() + 30 * by_order.load();
    // Whatever the order, the refunds end at exactly what was paid: a refund is refused only when
    // less is left than it asks, and every amount here is a multiple of 5.00.
    EXPECT_EQ(refunded, 50);
    EXPECT_EQ(OrderRow(s.id, "refund_amount"), fmt::format("{}.00", refunded));
    // The payment rows carry only their own refunds; an order refund is not spread over them.
    EXPECT_EQ(Text("SELECT sum(refund_amount)::text FROM payments WHERE order_id = $1", {db::P(s.id)}),
              fmt::format("{}.00", 5 * by_payment.load()));
}

TEST_F(VoidRefundTest, TheTotalNeverDropsBelowWhatWasPaid) {
    // 100.00 of which 90.00 is paid: lines A 2 x 40.00 and B 1 x 20.00, untaxed.
    auto outlet = Outlet(*tenant_);
    auto a = Product(*tenant_, "40.00"), b = Product(*tenant_, "20.00");
    // Only A gets stock. B is left without any, so that settling the order later has something it
    // cannot cover.
    Stock(a, outlet, 10);
    auto s = Open(outlet, {{a, 2}, {b, 1}});
    auto cash = Method(*tenant_);
    ASSERT_EQ(Pay(s.id, cash, 90.00).status, 200);
    const std::string update = "OrderHandler::UpdateOrder";
    // The request is held as a function so that it is sent inside the loop, under its own trace,
    // and not while the table is built.
    struct Case {
        std::string name;
        std::function<HttpResponse()> call;
        std::string entity, cause;
    };
    // Voiding one A would leave 100.00 - 40.00 = 60.00 and the discount 50.00, both below the
    // 90.00 paid. The whole void is refused because any money is paid on the order.
    const Case cases[] = {
        {"void of units",
         [&] {
             return Void(Items(s, {{0, 1}}));
         },
         kVoid, "failed to void order: void would bring the order total below the amount paid: 90.00 paid"},
        {"discount",
         [&] {
             return client_->Put("/api/v1/orders/" + s.id.String(), R"({"discount_amount":50})",
                                 tenant_->admin.Auth());
         },
         update,
         "failed to update order: discount would bring the order total below the amount paid: 90.00 paid"},
        {"whole void", [&] { return Void(All(s)); }, kVoid,
         "failed to void order: cannot void order with money paid on it: refund 90.00 first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(c.call(), 500, "internal_error", c.entity, c.cause);
    }
    EXPECT_EQ(OrderRow(s.id, "total_amount, discount_amount, status, payment_status, is_void"),
              "100.00 0.00 pending partial-refunded f");
    EXPECT_EQ(LineRow(s.lines[0], "refund_quantity"), "0");

    // A discount down to what is paid settles the order as its last payment would.
    auto d = Data(
        client_->Put("/api/v1/orders/" + s.id.String(), R"({"discount_amount":10})", tenant_->admin.Auth()));
    // 100.00 - 10.00 equals the 90.00 paid, the lowest total allowed, so nothing is left to pay.
    EXPECT_EQ(d["total_amount"], 90);
    EXPECT_EQ(OrderRow(s.id, "status, payment_status"), "completed completed");
    // Settling takes the two units of A from the ten in stock.
    EXPECT_EQ(StockOf(a, outlet), "8");
    EXPECT_EQ(StockOf(b, outlet), "0");  // and what the stock could not cover is recorded
    // Ordered by seq, the events also show that the three refused calls left none behind: one
    // update is recorded, the accepted discount.
    EXPECT_EQ(Text("SELECT string_agg(event_type, ' ' ORDER BY seq) FROM order_events WHERE order_id = $1",
                   {db::P(s.id)}),
              "order.created payment.created order.updated inventory.oversold");

    // So does a void of the units left unpaid; a whole void waits for the payments' refunds.
    auto t = Open(outlet, {{a, 2}, {b, 1}});
    // 80.00 of 100.00 is paid, and voiding B for 20.00 brings the total down to exactly that.
    ASSERT_EQ(Pay(t.id, cash, 80.00).status, 200);
    ASSERT_EQ(Void(Items(t, {{1, 1}})).status, 200);
    EXPECT_EQ(OrderRow(t.id, "total_amount, status, payment_status"), "80.00 completed completed");
    // Settling through a void takes stock as well: 8 - 2 = 6.
    EXPECT_EQ(StockOf(a, outlet), "6");
    auto u = Open(outlet, {{b, 1}});
    auto part = Data(Pay(u.id, cash, 5.00))["id"].get<std::string>();
    ASSERT_EQ(Post("/payments/" + part + "/refund", {{"refund_amount", 5.00}}).status, 200);
    ASSERT_EQ(Void(All(u)).status, 200);
    EXPECT_EQ(OrderRow(u.id, "status, is_void"), "cancelled t");
}

TEST_F(VoidRefundTest, ADiscountRacingTheSettlingPaymentNeverOverpaysTheOrder) {
    // Ten orders of 100.00 with 90.00 paid; on each, at once, a discount of 5.00 and the last 10.00.
    // Whichever comes first wins, and the other is refused.
    auto cash = Method(*tenant_);
    std::vector<Uuid> orders;
    for (int i = 0; i < 10; ++i) {
        // Every order starts the race with 10.00 left to pay, which the payment below asks for in
        // full.
        orders.push_back(OpenSimple("100.00").id);
        ASSERT_EQ(Pay(orders.back(), cash, 90.00).status, 200);
    }
    std::atomic<int> discounts{0}, payments{0};
    // Two neighbouring numbers share an order through i / 2: the even one sends the discount and
    // the odd one the payment.
    RunTogether(20, [&](int i) {
        auto client = server_->Client();
        const Uuid& order = orders[static_cast<size_t>(i / 2)];
        if (i % 2 == 0) {
            // If the payment came first, the order is fully paid and its total is fixed. If the
            // discount came first, the total is 95.00 with 5.00 left, and the payment of 10.00 is
            // too large.
            auto r = client->Put("/api/v1/orders/" + order.String(), R"({"discount_amount":5})",
                                 tenant_->admin.Auth());
            if (r.status == 200)
                ++discounts;
            else
                EXPECT_EQ(r.JsonBody()["errors"][0]["cause"],
                          "failed to update order: cannot change the total of a fully paid order");
            return;
        }
        auto r =
            client->Post("/api/v1/payments", json::Dump(Payment(order, cash, 10.00)), tenant_->admin.Auth());
        if (r.status == 200)
            ++payments;
        else
            EXPECT_EQ(r.JsonBody()["errors"][0]["cause"],
                      "failed to create payment: payment amount exceeds remaining balance");
    });
    // One winner for each of the ten orders. More would mean both requests passed on the same
    // order, fewer that both were refused.
    EXPECT_EQ(discounts.load() + payments.load(), 10);
    // Either 90.00 is paid of 95.00 or 100.00 of 100.00. The join gives a row for each payment, so
    // they are summed and grouped by the order's total.
    for (const auto& order : orders)
        EXPECT_EQ(
            Text("SELECT (sum(p.amount) <= o.total_amount)::text FROM orders o JOIN payments p ON p.order_id "
                 "= o.id WHERE o.id = $1 GROUP BY o.total_amount",
                 {db::P(order)}),
            "true");
}

TEST_F(VoidRefundTest, AnUpdateSetsOnlyTheStatusesTheMoneyAllows) {
    const std::string update = "OrderHandler::UpdateOrder";
    auto cash = Method(*tenant_);
    // One order for each state of the money: nothing paid, 4.00 of 10.00 paid, fully paid, and
    // paid then refunded. The last order is also unpaid and is cancelled by the cases themselves.
    auto open = OpenSimple("10.00");
    auto part = OpenSimple("10.00");
    ASSERT_EQ(Pay(part.id, cash, 4.00).status, 200);
    auto paid = OpenSimple("10.00");
    ASSERT_EQ(Pay(paid.id, cash, 10.00).status, 200);
    auto refunded = OpenSimple("10.00");
    ASSERT_EQ(Pay(refunded.id, cash, 10.00).status, 200);
    ASSERT_EQ(Refund(refunded.id, {{"refund_amount", 10.00}}).status, 200);
    auto cancelled = OpenSimple("10.00");
    struct Case {
        Uuid order;
        std::string status;
        std::string cause;  // empty: set
    };
    // Holds a placeholder for the status. It is not a compile-time constant, so fmt::runtime is
    // needed where it is used as a format string.
    const std::string not_paid =
        "failed to update order: cannot set status '{}' on an order that is not fully paid: ";
    const std::string settled = "failed to update order: cannot change the status of a fully paid order";
    // The order of the entries matters: each works on the status left by the one before, and the
    // last is refused only because the entry above it cancelled that order. A free text such as
    // "served-late" is accepted, but " Completed" is treated like "completed" despite the space
    // and capital, and the cause repeats it as sent. Sending a paid order the status it already
    // has is no change and passes, and an order refunded in full still counts as settled.
    const std::vector<Case> cases = {
        {open.id, "preparing", ""},
        {open.id, "ready", ""},
        {open.id, "served-late", ""},
        {open.id, "completed", fmt::format(fmt::runtime(not_paid), "completed") + "10.00 left to pay"},
        {open.id, " Completed", fmt::format(fmt::runtime(not_paid), " Completed") + "10.00 left to pay"},
        {open.id, "paid", fmt::format(fmt::runtime(not_paid), "paid") + "10.00 left to pay"},
        {part.id, "completed", fmt::format(fmt::runtime(not_paid), "completed") + "6.00 left to pay"},
        {part.id, "cancelled",
         "failed to update order: cannot cancel an order with money paid on it: refund 4.00 first"},
        {part.id, "ready", ""},
        {paid.id, "pending", settled},
        {paid.id, "completed", ""},  // unchanged
        {refunded.id, "ready", settled},
        {cancelled.id, "cancelled", ""},  // nothing paid
        {cancelled.id, "pending", "failed to update order: cannot change the status of a cancelled order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto r = client_->Put("/api/v1/orders/" + c.order.String(),
                              json::Dump(OrderedJson{{"status", c.status}}), tenant_->admin.Auth());
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, 200) << r.body;
            // The status is stored just as it was sent.
            EXPECT_EQ(OrderRow(c.order, "status"), c.status);
            continue;
        }
        ExpectError(r, 500, "internal_error", update, c.cause);
    }
    // The last accepted status is still there after the three refused ones that followed it.
    EXPECT_EQ(OrderRow(open.id, "status, payment_status"), "served-late pending");
    EXPECT_EQ(OrderRow(paid.id, "status"), "completed");
    // Other fields of a settled order can still change.
    EXPECT_EQ(client_
                  ->Put("/api/v1/orders/" + paid.id.String(), R"({"table_number":"4","status":"completed"})",
                        tenant_->admin.Auth())
                  .status,
              200);
}
