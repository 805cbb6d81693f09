/*
 * Reads and lists orders, changes their editable fields and names their customer. The checks that
 * need no database come first, and the rest runs in a private step whose failures the public
 * function words. Both writes follow one path: a transaction locks the order row, the rules are
 * checked against the loaded order, and the row is saved together with a history entry. An update
 * also reads what is paid, because status and total must agree with the money. When a new discount
 * brings the total down to exactly that sum, the update settles the order and takes its units out
 * of stock.
 */
#include <cctype>

#include "processor/order_processor.hpp"
#include "repository/order_tables.hpp"

namespace pos::processor {

using db::P;
using entities::Order;
using order_error::Missing;

namespace {

// One condition per filter that is set, within the caller's organization (`w`).
repository::ScopedWhere ListConditions(repository::ScopedWhere w, const contract::ListOrdersRequest& req) {
    auto uuid = [&](const char* column, const std::optional<Uuid>& v) {
        if (v) w.Eq(column, P(*v));
    };
    // An empty string counts as not set, so a blank status lists orders of every status instead of
    // matching none.
    auto text = [&](const char* column, const std::optional<std::string>& v) {
        if (v && !v->empty()) w.Eq(column, P(*v));
    };
    // False is a filter of its own: is_void = false keeps only orders that are not voided, and
    // only an absent flag lifts the condition.
    auto flag = [&](const char* column, const std::optional<bool>& v) {
        if (v) w.Eq(column, P(*v));
    };
    uuid("orders.organization_id", req.organization_id);  // a second organization matches nothing
    uuid("orders.outlet_id", req.outlet_id);
    uuid("orders.user_id", req.user_id);
    uuid("orders.customer_id", req.customer_id);
    text("orders.order_type", req.order_type);
    text("orders.status", req.status);
    text("orders.payment_status", req.payment_status);
    flag("orders.is_void", req.is_void);
    flag("orders.is_refund", req.is_refund);
    // Both bounds are instants, not days: a date_to of midnight leaves out orders created later on
    // that day.
    if (req.date_from) w.Cond("orders.created_at >= ?", {P(*req.date_from)});
    if (req.date_to) w.Cond("orders.created_at <= ?", {P(*req.date_to)});
    if (req.search && !req.search->empty())
        w.Cond("orders.order_number ILIKE ?", {P(db::Contains(*req.search))});
    return w;
}

// The fields an update can change that did change, each as {"old", "new"}.
Json Changes(const Order& before, const Order& after) {
    Json out = Json::object();
    // Raising the discount from 0 to 5 on a total of 55 notes discount_amount 0 to 5 and
    // total_amount 55 to 50. Fields sent with their stored value are left out, so an update that
    // changes nothing yields an empty object.
    auto note = [&](const char* field, Json old_value, Json new_value) {
        if (old_value != new_value)
            out[field] = {{"old", std::move(old_value)}, {"new", std::move(new_value)}};
    };
    // An absent table number becomes JSON null, which keeps it apart from an empty one and shows a
    // first assignment as old: null.
    auto text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    note("table_number", text(before.table_number), text(after.table_number));
    note("status", before.status, after.status);
    note("discount_amount", before.discount_amount, after.discount_amount);
    note("total_amount", before.total_amount, after.total_amount);
    note("metadata", before.metadata, after.metadata);
    return out;
}

// What a status an update names means for the money. Matched without regard to case or
// surrounding blanks, so "Completed " is no way around the rules.
enum class StatusClass { kOpen, kPaid, kCancelled };

StatusClass ClassOf(std::string_view status) {
    std::string s;
    // Blanks are dropped wherever they stand, not only at the ends. The casts to unsigned char are
    // needed because isspace and tolower are undefined for negative char values, which non-ASCII
    // bytes can be.
    for (char c : status)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (std::string_view paid : {"completed", "complete", "paid", "refunded", "partial-refunded"})
        if (s == paid) return StatusClass::kPaid;
    for (std::string_view gone : {"cancelled", "canceled", "voided", "void"})
        if (s == gone) return StatusClass::kCancelled;
    // An unlisted name counts as open and passes Update without a look at the money, so a new
    // status that means paid or cancelled has to join one of the lists above.
    return StatusClass::kOpen;
}

}  // namespace

Result<OrderPage> OrderProcessor::ListOrders(const Ctx& ctx, const contract::ListOrdersRequest& req) {
    if (req.page <= 0) return Fail(order_error::CheckFailed("page must be greater than zero"));
    if (req.limit < 1 || req.limit > 100)
        return Fail(order_error::CheckFailed("limit must be between 1 and 100"));
    return order_error::Worded("failed to list orders", List(ctx, req));
}

Result<OrderPage> OrderProcessor::List(const Ctx& ctx, const contract::ListOrdersRequest& req) {
    auto page = orders_.List(ListConditions(repository::Scoped<Order>(db_, ctx).Where(), req), req.limit,
                             db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to list orders", page.error()));
    return OrderPage{std::move(page->rows), page->total, req.page, req.limit};
}

Result<Order> OrderProcessor::GetOrderByID(const Ctx& ctx, const Uuid& order_id) {
    if (order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    auto order = orders_.GetWithRelations(ctx, order_id);
    if (!order)
        return Fail(
            Error::Wrap("failed to get order", Missing("order not found", order.error(), "order_not_found")));
    return order;
}

Result<Order> OrderProcessor::UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                          const contract::UpdateOrderRequest& req) {
    // Only the lower bound can be checked here; the upper one depends on the stored subtotal and
    // tax and is checked in Update under the lock.
    if (req.discount_amount && *req.discount_amount < 0)
        return Fail(order_error::CheckFailed("discount amount cannot be negative"));
    return order_error::Worded("failed to update order", Update(ctx, order_id, req));
}

Result<contract::SetOrderCustomerResponse> OrderProcessor::SetOrderCustomer(
    const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) {
    if (order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    if (ctx.caller.OrganizationID.IsNil()) return Fail(errors::Unauthenticated("invalid organization ID"));
    if (req.customer_id.IsNil()) return Fail(order_error::CheckFailed("customer ID is required"));
    return order_error::Worded("failed to set customer for order", SetCustomer(ctx, order_id, req));
}

// All changes are made to the order in memory and nothing is stored before UpdateRecording, so a
// refusal on the way leaves the row as it was.
Result<Order> OrderProcessor::Update(const Ctx& ctx, const Uuid& order_id,
                                     const contract::UpdateOrderRequest& req) {
    // Locked from the read to the write, so concurrent changes of other fields are not lost, and
    // no payment or refund moves the money between the checks below and the save.
    auto done = db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail(errors::Refused("cannot modify voided order", "order_voided"));
        // Copied before the first change, as Changes compares the final order with this state for
        // the history.
        const Order before = *order;
        const bool fully_paid = order->payment_status == entities::payment_status::kCompleted;
        // No optional here: GCC 12 takes one read behind its check for uninitialized.
        const bool restatus = req.status && *req.status != order->status;
        // Sending the current status back is no change, so a completed order can be sent with
        // "completed" and a new table number. The comparison is exact, though: "Completed" on that
        // same order counts as a change and is refused once it is fully paid.
        const StatusClass wanted = restatus ? ClassOf(*req.status) : StatusClass::kOpen;
        std::optional<money::Cents> paid;
        // Each later use of *paid lies on a path this condition covers: a discount, or a change to
        // a paid or cancelled status. A new check that reads *paid must widen the condition, or it
        // dereferences an empty optional.
        if (req.discount_amount || (restatus && wanted != StatusClass::kOpen)) {
            auto read = PaidOn(*order);
            if (!read) return Fail(Error::Wrap("failed to get total paid", read.error()));
            paid = *read;
        }
        if (req.table_number) order->table_number = *req.table_number;
        bool settles = false;
        if (req.discount_amount) {
            // Subtotal and tax stay as stored; only the total follows the discount.
            const money::Cents gross =
                money::Add(money::ToCents(order->subtotal), money::ToCents(order->tax_amount));
            // Worked in cents, so the comparisons below are exact. Subtotal 100.00 and tax 10.00
            // give a gross of 110.00; a discount of 15.00 leaves 95.00, and one of 110.00 is still
            // allowed and leaves 0.
            const money::Cents discount = money::ToCents(*req.discount_amount);
            if (discount > gross)
                return Fail(
                    errors::Refused("discount amount cannot exceed order total", "discount_exceeds_total"));
            const money::Cents total = gross - discount;
            // Repeating the stored discount leaves the total alone and passes even on a fully paid
            // order.
            if (total != money::ToCents(order->total_amount)) {
                if (fully_paid)
                    return Fail(errors::Refused("cannot change the total of a fully paid order",
                                                "order_already_paid"));
                // With 95.00 paid on a gross of 110.00, a discount of 20.00 is refused (total
                // 90.00), 15.00 settles the order and 10.00 leaves 5.00 to pay. With nothing paid
                // neither rule applies, so a discount of the whole gross does not settle the
                // order.
                if (*paid > 0 && total < *paid)
                    return Fail(errors::Refused(
                        fmt::format("discount would bring the order total below the amount paid: {} paid",
                                    money::Text(*paid)),
                        "discount_below_paid"));
                // A discount down to what is paid settles the order, as its last payment would.
                settles = *paid > 0 && total == *paid;
            }
            order->discount_amount = money::ToAmount(discount);
            order->total_amount = money::ToAmount(total);
        }
        // The status follows the money: only payments complete an order and only a void (or an
        // order with nothing paid) is cancelled; a completed or refunded order stays so.
        const Error paid_status =
            errors::Refused("cannot change the status of a fully paid order", "order_already_paid");
        // When the discount settles the order, a status sent along must agree with that. Its text
        // is not stored, as MarkSettled sets the status.
        if (restatus && settles && wanted != StatusClass::kPaid) return Fail(paid_status);
        // What the order already is gets checked before what is wanted, so a finished or cancelled
        // order is refused even a change to an open status.
        if (restatus && !settles) {
            if (fully_paid || order->is_refund) return Fail(paid_status);
            if (ClassOf(order->status) == StatusClass::kCancelled)
                return Fail(
                    errors::Refused("cannot change the status of a cancelled order", "order_cancelled"));
            // The total already includes a discount from this request: gross 110.00, discount
            // 15.00 and 40.00 paid name 55.00 left to pay.
            if (wanted == StatusClass::kPaid)
                return Fail(errors::Refused(
                    fmt::format("cannot set status '{}' on an order that is not fully paid: {} left to pay",
                                *req.status,
                                money::Text(money::Add(money::ToCents(order->total_amount), -*paid))),
                    "order_not_paid"));
            if (wanted == StatusClass::kCancelled && *paid > 0)
                return Fail(errors::Refused(
                    fmt::format("cannot cancel an order with money paid on it: refund {} first",
                                money::Text(*paid)),
                    "order_has_payments"));
            // Cancelling an unpaid order this way changes only its status and leaves is_void
            // alone; the check of the stored status above is what keeps it from being reopened.
            order->status = *req.status;
        }
        // Must come before Changes is computed, so that the history shows the move to the
        // completed status. The payment status is not among the fields Changes compares and is
        // added separately.
        if (settles) MarkSettled(*order);
        if (req.metadata) MergeMetadata(*order, *req.metadata);
        Json figures = {{"changes", Changes(before, *order)}};
        if (settles) figures["payment_status"] = order->payment_status;
        auto updated = Event(ctx, *order, entities::order_event_type::kOrderUpdated, std::move(figures));
        if (auto ok = orders_.UpdateRecording(*order, updated); !ok)
            return Fail(Error::Wrap("failed to update order", ok.error()));
        // Stock moves only when this update settled the order. TakeStock comes last because its
        // work goes out with the COMMIT, behind the history entry.
        if (!settles) return {};
        auto lines = items_.GetByOrderID(order->id);
        if (!lines)
            return Fail(Error::Wrap("failed to get order items for inventory adjustment", lines.error()));
        return TakeStock(ctx, *order, *lines);
    });
    if (!done) return std::unexpected(done.error());
    // Read after the commit, to return the order with its lines and payments. A failure here is
    // reported although the update is already stored.
    auto updated = orders_.GetWithRelations(ctx, order_id);
    if (!updated) return Fail(Error::Wrap("failed to retrieve updated order", updated.error()));
    return updated;
}

Result<contract::SetOrderCustomerResponse> OrderProcessor::SetCustomer(
    const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) {
    // Kept outside the transaction because the success message is built after the commit, when the
    // loaded customer is out of scope.
    std::string name;
    auto done = db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        // Checked under the lock, so a payment that completes the order cannot slip in between
        // this check and the save.
        if (order->status != entities::order_status::kPending)
            return Fail(errors::Refused("customer can only be set for pending orders", "order_not_pending"));
        auto customer = customers_.GetByIDAndOrganization(req.customer_id, ctx.caller.OrganizationID);
        if (!customer)
            return Fail(Missing("customer not found or does not belong to the organization", customer.error(),
                                "customer_not_found"));
        // Built before customer_id is overwritten, otherwise previous_customer_id would name the
        // new customer. It is null when the order had none.
        auto set = Event(ctx, *order, entities::order_event_type::kCustomerSet,
                         {{"customer_id", customer->id.String()},
                          {"customer_name", customer->name},
                          {"previous_customer_id",
                           order->customer_id ? Json(order->customer_id->String()) : Json(nullptr)}});
        order->customer_id = customer->id;
        if (auto ok = orders_.UpdateRecording(*order, set); !ok)
            return Fail(Error::Wrap("failed to update order with customer", ok.error()));
        name = customer->name;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return contract::SetOrderCustomerResponse{order_id, req.customer_id,
                                              fmt::format("Customer '{}' successfully set for order", name)};
}

}  // namespace pos::processor
