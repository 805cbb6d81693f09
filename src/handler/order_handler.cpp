/*
 * Opens orders and adds lines to existing ones. Control runs from the path id, where there is one,
 * to the body and then to the service, and the first step that fails writes the reply and ends the
 * operation.
 */
#include "handler/order_handler.hpp"

namespace pos::handler {

std::optional<Uuid> OrderHandler::PathID(Reply& r, std::optional<std::string_view> message) {
    auto text = r.http().Param("id");
    auto id = Uuid::Parse(text);
    if (id) return id;
    if (message) {
        r.Failure(order_code::kInvalidID, std::string(*message));
    } else {
        // The parser's own wording: a known length with bad digits, or a wrong length.
        const size_t n = text.size();
        // Ten characters give "invalid UUID length: 10"; 36 characters with a bad digit give
        // "invalid UUID format".
        r.Failure(order_code::kInvalidID, n == 32 || n == 36 || n == 38 || n == 45
                                              ? std::string("invalid UUID format")
                                              : fmt::format("invalid UUID length: {}", n));
    }
    return std::nullopt;
}

void OrderHandler::CreateOrder(http::Context& c) {
    Reply r(c, kName, "CreateOrder");
    auto req = Body<contract::CreateOrderRequest>(r);
    if (!req) return;
    Answer(r, service_.CreateOrder(r.ctx(), *req));
}

// The id is read before the body, so a request wrong in both is answered "invalid_id".
void OrderHandler::AddToOrder(http::Context& c) {
    Reply r(c, kName, "AddToOrder");
    auto id = PathID(r);
    if (!id) return;
    auto req = Body<contract::AddToOrderRequest>(r);
    if (!req) return;
    Answer(r, service_.AddToOrder(r.ctx(), *id, *req));
}

}  // namespace pos::handler
