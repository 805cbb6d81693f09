/*
 * Reads, lists and updates orders and sets their customer. Each operation runs its few request
 * checks, calls the processor once and passes a success on untouched, while a failure gains a
 * prefix naming the operation.
 */
#include "service/order_service.hpp"

namespace pos::service {

// Pages count from 1, so page 0 is refused rather than read as the first page.
Result<contract::ListOrdersResponse> OrderServiceImpl::ListOrders(const Ctx& ctx,
                                                                  const contract::ListOrdersRequest& req) {
    if (req.page <= 0) return Fail(ValidationError("page must be greater than zero"));
    // Both ends are allowed: 1 and 100 pass, 0 and 101 fail. A limit out of range is refused, not
    // clamped.
    if (req.limit < 1 || req.limit > 100) return Fail(ValidationError("limit must be between 1 and 100"));
    auto page = orders_.ListOrders(ctx, req);
    if (!page) return Fail(Error::Wrap("failed to list orders", page.error()));
    return page;
}

Result<contract::OrderResponse> OrderServiceImpl::GetOrderByID(const Ctx& ctx, const Uuid& order_id) {
    if (order_id.IsNil()) return Fail("invalid order ID");
    auto order = orders_.GetOrderByID(ctx, order_id);
    if (!order) return Fail(Error::Wrap("failed to get order", order.error()));
    return order;
}

Result<contract::OrderResponse> OrderServiceImpl::UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                                              const contract::UpdateOrderRequest& req) {
    // The discount is optional: an absent one skips the check, and zero passes. No upper bound is
    // tested here.
    if (req.discount_amount && *req.discount_amount < 0)
        return Fail(ValidationError("discount amount cannot be negative"));
    auto order = orders_.UpdateOrder(ctx, order_id, req);
    if (!order) return Fail(Error::Wrap("failed to update order", order.error()));
    return order;
}

// Checks run from the path ID to the caller's organization to the body, so with several problems
// the earliest is reported. Only the body check carries the validation prefix.
Result<contract::SetOrderCustomerResponse> OrderServiceImpl::SetOrderCustomer(
    const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) {
    if (order_id.IsNil()) return Fail("invalid order ID");
    if (ctx.caller.OrganizationID.IsNil()) return Fail("invalid organization ID");
    if (req.customer_id.IsNil()) return Fail(ValidationError("customer ID is required"));
    auto set = orders_.SetOrderCustomer(ctx, order_id, req);
    if (!set) return Fail(Error::Wrap("failed to set customer for order", set.error()));
    return set;
}

}  // namespace pos::service
