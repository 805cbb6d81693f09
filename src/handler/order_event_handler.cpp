/*
 * Answers with an order's events, stopping early when the path id is refused.
 */
#include "handler/order_handler.hpp"

namespace pos::handler {

void OrderHandler::ListOrderEvents(http::Context& c) {
    Reply r(c, kName, "ListOrderEvents");
    auto id = PathID(r);
    if (!id) return;
    Answer(r, service_.ListOrderEvents(r.ctx(), *id));
}

}  // namespace pos::handler
