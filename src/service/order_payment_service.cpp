/*
 * Checks payment and payment-refund requests before they reach the order processor. Amounts are
 * compared as whole cents, and a request that breaks a rule is refused without calling the
 * processor. An error from the processor is wrapped with the name of the failed step.
 */
#include "entities/order_money.hpp"
#include "service/order_service.hpp"

namespace pos::service {
namespace {

// Returns the first problem found, or nullopt when the request passes. The split over order items
// is optional; when present, it must add up to the whole payment.
std::optional<std::string> CheckCreatePayment(const contract::CreatePaymentRequest& req) {
    if (req.order_id.IsNil()) return "order ID is required";
    if (req.payment_method_id.IsNil()) return "payment method ID is required";
    if (money::ToCents(req.amount) <= 0) return "payment amount must be greater than zero";
    // Amounts count to the cent, as they are stored: a figure that rounds to nothing is none.
    if (req.payment_order_items.empty()) return std::nullopt;
    // A payment of 10.00 split as 3.33, 3.33 and 3.34 gives 333 + 333 + 334 = 1000 cents and
    // passes; three times 3.33 gives 999 and is refused.
    money::Cents allocated = 0;
    for (size_t i = 0; i < req.payment_order_items.size(); ++i) {
        const auto& a = req.payment_order_items[i];
        if (a.order_item_id.IsNil())
            return fmt::format("order item ID is required for payment item {}", i + 1);
        if (money::ToCents(a.amount) <= 0)
            return fmt::format("payment item amount must be greater than zero for item {}", i + 1);
        allocated = money::Add(allocated, money::ToCents(a.amount));
    }
    // In cents: 0.10 + 0.20 is 0.30, which binary floating point does not make it.
    if (allocated != money::ToCents(req.amount))
        return "sum of payment item amounts must equal total payment amount";
    return std::nullopt;
}

}  // namespace

Result<contract::PaymentResponse> OrderServiceImpl::CreatePayment(const Ctx& ctx,
                                                                  const contract::CreatePaymentRequest& req) {
    // Moving from *bad is fine because the message is not used again.
    if (auto bad = CheckCreatePayment(req)) return Fail(ValidationError(std::move(*bad)));
    auto payment = orders_.CreatePayment(ctx, req);
    if (!payment) return Fail(Error::Wrap("failed to create payment", payment.error()));
    return payment;
}

// These refusals go out without the "validation error" prefix. The user ID is required because the
// refund is recorded as made by the caller.
Status OrderServiceImpl::RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                                       const std::string& reason) {
    if (payment_id.IsNil()) return Fail("invalid payment ID");
    if (money::ToCents(amount) <= 0) return Fail("refund amount must be greater than zero");
    if (ctx.caller.UserID.IsNil()) return Fail("invalid user ID");
    auto done = orders_.RefundPayment(ctx, payment_id, amount, reason);
    if (!done) return Fail(Error::Wrap("failed to refund payment", done.error()));
    return {};
}

}  // namespace pos::service
