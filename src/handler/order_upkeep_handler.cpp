/*
 * Reads, lists and updates orders and sets their customer. Listing gathers the query into a
 * contract object, turns it into the service's request and validates that; the other operations
 * take the order's id from the path and, where they change something, a body. Each ends in Answer
 * unless an earlier step has already replied.
 */
#include "handler/order_handler.hpp"
#include "transformer/order_transformer.hpp"

namespace pos::handler {

void OrderHandler::ListOrders(http::Context& c) {
    Reply r(c, kName, "ListOrders");
    contract::ListOrdersQuery q;
    // These filters are copied as they came, and an absent one stays unset; nothing is judged
    // until the query has been converted below.
    q.organization_id = c.QueryOpt("organization_id");
    q.outlet_id = c.QueryOpt("outlet_id");
    q.user_id = c.QueryOpt("user_id");
    q.customer_id = c.QueryOpt("customer_id");
    q.order_type = c.QueryOpt("order_type");
    q.status = c.QueryOpt("status");
    q.payment_status = c.QueryOpt("payment_status");
    q.is_void = c.QueryOpt("is_void");
    q.is_refund = c.QueryOpt("is_refund");
    q.date_from = c.QueryOpt("date_from");
    q.date_to = c.QueryOpt("date_to");
    q.search = c.QueryOpt("search");
    // Each name is paired with the field it fills, so both fields must share one type. With page=2
    // and no limit, q.page becomes 2 and q.limit keeps its initial value. A value that is not an
    // integer ends the whole listing, and page is read first, so its error wins when both are bad.
    for (auto [name, field] : {std::pair{"page", &q.page}, std::pair{"limit", &q.limit}}) {
        auto text = c.QueryOpt(name);
        if (!text) continue;
        auto n = transformer::QueryInteger(*text);
        if (!n) return r.Failure(order_code::kInvalidQuery, n.error().Message());
        *field = *n;
    }
    auto req = transformer::ListOrdersQueryToModel(q);
    // The validator sees the converted request, the same object the service gets.
    if (auto bad = validator_.ValidateListOrdersRequest(req)) return r.Failure(bad->code, bad->message);
    Answer(r, service_.ListOrders(r.ctx(), req));
}

void OrderHandler::GetOrderByID(http::Context& c) {
    Reply r(c, kName, "GetOrderByID");
    auto id = PathID(r);
    if (!id) return;
    Answer(r, service_.GetOrderByID(r.ctx(), *id));
}

void OrderHandler::UpdateOrder(http::Context& c) {
    Reply r(c, kName, "UpdateOrder");
    auto id = PathID(r);
    if (!id) return;
    auto req = Body<contract::UpdateOrderRequest>(r);
    if (!req) return;
    Answer(r, service_.UpdateOrder(r.ctx(), *id, *req));
}

void OrderHandler::SetOrderCustomer(http::Context& c) {
    Reply r(c, kName, "SetOrderCustomer");
    // This operation words the refusal itself, so the parser's message is not used here.
    auto id = PathID(r, "Invalid order ID");
    if (!id) return;
    auto req = Body<contract::SetOrderCustomerRequest>(r);
    if (!req) return;
    Answer(r, service_.SetOrderCustomer(r.ctx(), *id, *req));
}

}  // namespace pos::handler
