#include "processor/order_processor.hpp"

namespace pos::processor {

using db::P;
using entities::Order;

namespace {

// The list's conditions: always the caller's organization, and one per filter that is set.
db::Filters ListFilters(const Ctx& ctx, const contract::ListOrdersRequest& req) {
    db::Filters f;
    f.emplace_back("organization_id", P(ctx.caller.OrganizationID));
    auto uuid = [&](const char* column, const std::optional<Uuid>& v) {
        if (v) f.emplace_back(column, P(*v));
    };
    auto text = [&](const char* column, const std::optional<std::string>& v) {
        if (v && !v->empty()) f.emplace_back(column, P(*v));
    };
    auto flag = [&](const char* column, const std::optional<bool>& v) {
        if (v) f.emplace_back(column, P(*v));
    };
    uuid("organization_id", req.organization_id);  // a second organization matches nothing
    uuid("outlet_id", req.outlet_id);
    uuid("user_id", req.user_id);
    uuid("customer_id", req.customer_id);
    text("order_type", req.order_type);
    text("status", req.status);
    text("payment_status", req.payment_status);
    flag("is_void", req.is_void);
    flag("is_refund", req.is_refund);
    if (req.date_from) f.emplace_back("date_from", P(*req.date_from));
    if (req.date_to) f.emplace_back("date_to", P(*req.date_to));
    text("search", req.search);
    return f;
}

// The fields an update can change that did change, each as {"old", "new"}.
Json Changes(const Order& before, const Order& after) {
    Json out = Json::object();
    auto note = [&](const char* field, Json old_value, Json new_value) {
        if (old_value != new_value)
            out[field] = {{"old", std::move(old_value)}, {"new", std::move(new_value)}};
    };
    auto text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    note("table_number", text(before.table_number), text(after.table_number));
    note("status", before.status, after.status);
    note("discount_amount", before.discount_amount, after.discount_amount);
    note("total_amount", before.total_amount, after.total_amount);
    note("metadata", before.metadata, after.metadata);
    return out;
}

}  // namespace

Result<contract::ListOrdersResponse> OrderProcessorImpl::ListOrders(const Ctx& ctx,
                                                                    const contract::ListOrdersRequest& req) {
    auto page = orders_.List(ListFilters(ctx, req), req.limit, db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to list orders", page.error()));
    contract::ListOrdersResponse out;
    out.orders = std::move(page->rows);
    out.total_count = page->total;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = req.limit > 0 ? (page->total + req.limit - 1) / req.limit : 0;
    return out;
}

Result<Order> OrderProcessorImpl::GetOrderByID(const Ctx& ctx, const Uuid& order_id) {
    return LoadOrderWithRelations(ctx, order_id);
}

Result<Order> OrderProcessorImpl::UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                              const contract::UpdateOrderRequest& req) {
    // Locked from the read to the write, so concurrent changes of other fields are not lost.
    auto done = db_.Transaction([&](db::Executor&) -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail("cannot modify voided order");
        const Order before = *order;
        if (req.table_number) order->table_number = *req.table_number;
        if (req.status) order->status = *req.status;
        if (req.discount_amount) {
            // Subtotal and tax stay as stored; only the total follows the discount.
            const money::Cents gross =
                money::Add(money::ToCents(order->subtotal), money::ToCents(order->tax_amount));
            const money::Cents discount = money::ToCents(*req.discount_amount);
            if (discount > gross) return Fail("discount amount cannot exceed order total");
            order->discount_amount = money::ToAmount(discount);
            order->total_amount = money::ToAmount(gross - discount);
        }
        if (req.metadata) MergeMetadata(*order, *req.metadata);
        auto updated = Event(ctx, *order, entities::order_event_type::kOrderUpdated,
                             {{"changes", Changes(before, *order)}});
        if (auto ok = orders_.UpdateRecording(*order, updated); !ok)
            return Fail(Error::Wrap("failed to update order", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    auto updated = orders_.GetWithRelations(order_id);
    if (!updated) return Fail(Error::Wrap("failed to retrieve updated order", updated.error()));
    return updated;
}

Result<contract::SetOrderCustomerResponse> OrderProcessorImpl::SetOrderCustomer(
    const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) {
    std::string name;
    auto done = db_.Transaction([&](db::Executor&) -> Status {
        auto order = orders_.GetByIDForUpdate(order_id);
        if (!order) return Fail(Error::Wrap("order not found", order.error()));
        // Another organization's order is missing, not someone else's.
        if (order->organization_id != ctx.caller.OrganizationID)
            return Fail(Error::Wrap("order not found", errors::RecordNotFound()));
        if (order->status != entities::order_status::kPending)
            return Fail("customer can only be set for pending orders");
        auto customer = customers_.GetByIDAndOrganization(req.customer_id, ctx.caller.OrganizationID);
        if (!customer)
            return Fail(
                Error::Wrap("customer not found or does not belong to the organization", customer.error()));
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
