/*
 * Takes payments and refunds them, binding the body and passing it through the validator before
 * the service is called.
 */
#include "handler/order_handler.hpp"

namespace pos::handler {

void OrderHandler::CreatePayment(http::Context& c) {
    Reply r(c, kName, "CreatePayment");
    auto req = Body<contract::CreatePaymentRequest>(r);
    // The order of the operands matters: *req may be read only once req is known to hold a value.
    // Either failure has already been answered.
    if (!req || !Checked(r, validator_.ValidateCreatePaymentRequest(*req))) return;
    Answer(r, service_.CreatePayment(r.ctx(), *req));
}

void OrderHandler::RefundPayment(http::Context& c) {
    Reply r(c, kName, "RefundPayment");
    auto id = PathID(r);
    if (!id) return;
    auto req = Body<contract::RefundPaymentRequest>(r);
    if (!req) return;
    // The caller must be known before the refund's contents are judged.
    if (r.ctx().caller.UserID.IsNil())
        return r.Failure(order_code::kUnauthorized, "Invalid User ID in context");
    if (!Checked(r, validator_.ValidateRefundPaymentRequest(*req))) return;
    // An absent reason reaches the service as an empty string; success carries null data.
    Answer(r, service_.RefundPayment(r.ctx(), *id, req->refund_amount, req->reason.value_or("")), nullptr);
}

}  // namespace pos::handler
