/*
 * Voids orders and refunds them, either by a total amount or by individual lines. Both operations
 * need an order and a known user before the processor is called, and a refund request must also
 * pick exactly one of the two forms.
 */
#include "entities/order_money.hpp"
#include "service/order_service.hpp"

namespace pos::service {
namespace {

// Returns the first problem, or nullopt. Once the first two tests pass, either the amount or the
// line list is present, never both.
std::optional<std::string> CheckRefundOrder(const contract::RefundOrderRequest& req) {
    if (!req.refund_amount && req.order_items.empty())
        return "must specify either refund amount or order items to refund";
    if (req.refund_amount && !req.order_items.empty())
        return "cannot specify both refund amount and order items";
    // Tested in cents, so 0.001 is refused although it is above zero.
    if (req.refund_amount && money::ToCents(*req.refund_amount) <= 0)
        return "refund amount must be greater than zero";
    // Runs only for a refund by lines; with a total amount the list is empty here.
    for (size_t i = 0; i < req.order_items.size(); ++i) {
        const auto& line = req.order_items[i];
        if (line.order_item_id.IsNil()) return fmt::format("order item ID is required for item {}", i + 1);
        if (line.refund_quantity < 0)
            return fmt::format("refund quantity cannot be negative for item {}", i + 1);
        // The line amount is optional, and zero passes, as does a zero quantity.
        if (line.refund_amount && *line.refund_amount < 0)
            return fmt::format("refund amount cannot be negative for item {}", i + 1);
    }
    return std::nullopt;
}

}  // namespace

Status OrderServiceImpl::VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) {
    if (req.order_id.IsNil()) return Fail("invalid order ID");
    if (ctx.caller.UserID.IsNil()) return Fail("invalid user ID");
    auto done = orders_.VoidOrder(ctx, req);
    if (!done) return Fail(Error::Wrap("failed to void order", done.error()));
    return {};
}

// IDs are tested before the body, so a nil order ID is reported ahead of any refund problem.
Status OrderServiceImpl::RefundOrder(const Ctx& ctx, const Uuid& order_id,
                                     const contract::RefundOrderRequest& req) {
    if (order_id.IsNil()) return Fail("invalid order ID");
    if (ctx.caller.UserID.IsNil()) return Fail("invalid user ID");
    if (auto bad = CheckRefundOrder(req)) return Fail(ValidationError(std::move(*bad)));
    auto done = orders_.RefundOrder(ctx, order_id, req);
    if (!done) return Fail(Error::Wrap("failed to refund order", done.error()));
    return {};
}

}  // namespace pos::service
