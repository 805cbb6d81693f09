/*
 * Opens orders and adds lines to existing ones. Both paths share the same per-line checks and stop
 * at the first problem, so the processor sees only requests that passed them. The error wrapper
 * defined here also serves the service's other source files.
 */
#include "service/order_service.hpp"

namespace pos::service {
namespace {

// The checks every new line passes, numbered from 1 in the messages.
std::optional<std::string> CheckLines(const std::vector<contract::CreateOrderItemRequest>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const size_t n = i + 1;
        if (line.product_id.IsNil()) return fmt::format("product ID is required for item {}", n);
        if (line.quantity <= 0) return fmt::format("quantity must be greater than zero for item {}", n);
        // The price is optional: an absent one skips this check, and zero is allowed.
        if (line.unit_price && *line.unit_price < 0)
            return fmt::format("unit price cannot be negative for item {}", n);
    }
    return std::nullopt;
}

// Identity comes from the caller's context, not the request body. The empty-order test is needed
// because CheckLines accepts an empty list.
std::optional<std::string> CheckCreate(const Ctx& ctx, const contract::CreateOrderRequest& req) {
    if (ctx.caller.OrganizationID.IsNil()) return "organization ID is required";
    if (req.outlet_id.IsNil()) return "outlet ID is required";
    if (ctx.caller.UserID.IsNil()) return "user ID is required";
    if (req.order_items.empty()) return "order must have at least one item";
    return CheckLines(req.order_items);
}

}  // namespace

// Kept outside the anonymous namespace because the payment, upkeep and void sources call it as
// well.
Error ValidationError(std::string message) {
    return Error::Wrap("validation error", Error(std::move(message)));
}

Result<contract::OrderResponse> OrderServiceImpl::CreateOrder(const Ctx& ctx,
                                                              const contract::CreateOrderRequest& req) {
    if (auto bad = CheckCreate(ctx, req)) return Fail(ValidationError(std::move(*bad)));
    auto order = orders_.CreateOrder(ctx, req);
    // Wrapping keeps the processor's own error as the cause behind the added text.
    if (!order) return Fail(Error::Wrap("failed to create order", order.error()));
    return order;
}

// A nil order ID is refused without the validation prefix, while problems in the body carry it.
// Line numbers in messages count within this request: the first added line is item 1 whatever the
// order already holds.
Result<contract::AddToOrderResponse> OrderServiceImpl::AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                                  const contract::AddToOrderRequest& req) {
    if (order_id.IsNil()) return Fail("invalid order ID");
    if (req.order_items.empty()) return Fail(ValidationError("must add at least one item"));
    if (auto bad = CheckLines(req.order_items)) return Fail(ValidationError(std::move(*bad)));
    auto added = orders_.AddToOrder(ctx, order_id, req);
    if (!added) return Fail(Error::Wrap("failed to add items to order", added.error()));
    return added;
}

}  // namespace pos::service
