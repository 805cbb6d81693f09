/*
 * Voids and refunds whole orders. Both operations validate the body before calling the service,
 * whose result carries no record, so the success data is supplied here.
 */
#include "handler/order_handler.hpp"

namespace pos::handler {

// No id is read from the path; the service gets only the body.
void OrderHandler::VoidOrder(http::Context& c) {
    Reply r(c, kName, "VoidOrder");
    auto req = Body<contract::VoidOrderRequest>(r);
    if (!req || !Checked(r, validator_.ValidateVoidOrderRequest(*req))) return;
    Answer(r, service_.VoidOrder(r.ctx(), *req), contract::VoidOrderResponse{"Order voided successfully"});
}

void OrderHandler::RefundOrder(http::Context& c) {
    Reply r(c, kName, "RefundOrder");
    auto id = PathID(r);
    if (!id) return;
    auto req = Body<contract::RefundOrderRequest>(r);
    if (!req || !Checked(r, validator_.ValidateRefundOrderRequest(*req))) return;
    // The id comes from the path, and success is answered with null data.
    Answer(r, service_.RefundOrder(r.ctx(), *id, *req), nullptr);
}

}  // namespace pos::handler
