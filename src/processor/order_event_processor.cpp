/*
 * Builds, stores and lists the history of an order. Event fills in who and which order, with a
 * JSON payload that LineFigures and Totals can supply, and Record passes the finished event to the
 * database's commit step. Reading goes through ListOrderEvents, which checks the id and words the
 * errors, to Events, which runs the scoped query.
 */
#include "processor/order_processor.hpp"
#include "repository/order_event_repository.hpp"
#include "repository/scoped.hpp"

namespace pos::processor {

using entities::Order;
using entities::OrderEvent;

OrderEvent OrderProcessor::Event(const Ctx& ctx, const Order& order, std::string_view type, Json payload) {
    OrderEvent e;
    e.order_id = order.id;
    e.organization_id = order.organization_id;
    // Without a signed-in user the field stays unset, so a nil id is not stored as if it were a
    // user.
    if (!ctx.caller.UserID.IsNil()) e.user_id = ctx.caller.UserID;
    e.event_type = type;
    e.payload = std::move(payload);
    return e;
}

// The insert goes to AtCommit together with a function that words its error, because a failure may
// surface there and not in this call.
Status OrderProcessor::Record(OrderEvent event) {
    return db_.AtCommit(repository::order_events::Insert(event),
                        [](const Error& e) { return Error::Wrap("failed to record order history", e); });
}

// Copies name and prices into the payload, so the history keeps the figures of that moment even if
// the line changes later.
Json OrderProcessor::LineFigures(const entities::OrderItem& line) {
    Json out = {{"order_item_id", line.id.String()}, {"product_id", line.product_id.String()},
                {"product_name", line.product_name}, {"quantity", line.quantity},
                {"unit_price", line.unit_price},     {"total_price", line.total_price}};
    // The key is left out, not set to null, for a line without a variant; readers must test for
    // it.
    if (line.product_variant_id) out["product_variant_id"] = line.product_variant_id->String();
    return out;
}

Json OrderProcessor::Totals(const Order& order) {
    return {{"subtotal", order.subtotal},
            {"tax_amount", order.tax_amount},
            {"discount_amount", order.discount_amount},
            {"total_amount", order.total_amount}};
}

Result<std::vector<contract::OrderEventResponse>> OrderProcessor::ListOrderEvents(const Ctx& ctx,
                                                                                  const Uuid& order_id) {
    if (order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    return order_error::Worded("failed to get order events", Events(ctx, order_id));
}

Result<std::vector<contract::OrderEventResponse>> OrderProcessor::Events(const Ctx& ctx,
                                                                         const Uuid& order_id) {
    // Scoped by the query itself; only an empty answer needs the order read, to tell another
    // organization's (or no) order from one without history.
    repository::Scoped<OrderEvent> history(db_, ctx);
    // Sorted by seq, since a query without an order promises none.
    auto events = history.Find(history.Where().Eq("order_events.order_id", db::P(order_id)), "ORDER BY seq");
    if (!events) return Fail(Error::Wrap("failed to list order events", events.error()));
    // An order of the caller's without events passes this check and gives an empty list; the
    // loaded order itself is not used.
    if (events->empty())
        if (auto order = LoadOrder(ctx, order_id); !order) return std::unexpected(order.error());
    return events;
}

}  // namespace pos::processor
