/*
 * Answers requests for an order's history: a nil id is refused before the processor is called, and
 * a processor failure is wrapped with this operation's wording.
 */
#include "service/order_service.hpp"

namespace pos::service {

Result<std::vector<contract::OrderEventResponse>> OrderServiceImpl::ListOrderEvents(const Ctx& ctx,
                                                                                    const Uuid& order_id) {
    if (order_id.IsNil()) return Fail("invalid order ID");
    auto events = orders_.ListOrderEvents(ctx, order_id);
    if (!events) return Fail(Error::Wrap("failed to get order events", events.error()));
    return events;
}

}  // namespace pos::service
