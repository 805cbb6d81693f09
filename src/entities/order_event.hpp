#pragma once
// One entry of an order's history: what was done to it, by whom, with the figures of the
// change. Written in the transaction of the change and never altered; the record is also its
// wire shape.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

// Clients and reports match on these texts: a name, once written, stays.
namespace order_event_type {
inline constexpr std::string_view kOrderCreated = "order.created";
inline constexpr std::string_view kItemsAdded = "order.items_added";
inline constexpr std::string_view kOrderUpdated = "order.updated";
inline constexpr std::string_view kCustomerSet = "order.customer_set";
inline constexpr std::string_view kPaymentCreated = "payment.created";
inline constexpr std::string_view kPaymentRefunded = "payment.refunded";
inline constexpr std::string_view kOrderVoided = "order.voided";
inline constexpr std::string_view kOrderRefunded = "order.refunded";
// A settlement took more units than the outlet had: the stock stopped at 0.
inline constexpr std::string_view kInventoryOversold = "inventory.oversold";
}  // namespace order_event_type

struct OrderEvent {
    Uuid id;
    Uuid order_id;
    Uuid organization_id;
    std::optional<Uuid> user_id;  // the acting user
    std::string event_type;
    Json payload = Json::object();
    TimePoint created_at{};
    int64_t seq = 0;  // the database's, the history's order
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::OrderEvent> {
    using T = entities::OrderEvent;
    static constexpr std::string_view kName = "OrderEvent";
    // seq stays last: the insert leaves the final column to the database.
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("order_id", "OrderID", &T::order_id),
        F("organization_id", "OrganizationID", &T::organization_id), F("user_id", "UserID", &T::user_id),
        F("event_type", "EventType", &T::event_type), F("payload", "Payload", &T::payload),
        F("created_at", "CreatedAt", &T::created_at), F("seq", "Seq", &T::seq).Hidden());
};

}  // namespace pos::binding
