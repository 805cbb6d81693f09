#pragma once
// A line of an order. The record is also the wire line: cost and refund bookkeeping stay
// internal, the product and variant names come with the line when it is read with them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

using OrderItemStatus = std::string;

namespace order_item_status {
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kCancelled = "cancelled";  // once any unit is voided
}  // namespace order_item_status

// A line's `Modifiers`, its option choices (extras and the like): a JSON array of objects in a
// jsonb column. Unset only on a line built from a request that sent none and not read back
// since; a stored line always reads as a list (an empty one for a null column).
struct Modifiers {
    std::optional<std::vector<Json>> items;

    void WriteJson(json::Writer& w) const { w.Value(items); }
};

struct OrderItem {
    Uuid id;
    Uuid order_id;
    Uuid product_id;
    std::string product_name;  // filled when read with the product
    std::optional<Uuid> product_variant_id;
    std::optional<std::string> product_variant_name;  // filled when read with the variant
    int64_t quantity = 0;                             // as ordered; voids and refunds never reduce it
    double unit_price = 0;
    double total_price = 0;
    double unit_cost = 0;
    double total_cost = 0;
    double refund_amount = 0;  // voids and refunds both accumulate here
    int64_t refund_quantity = 0;
    bool is_partially_refunded = false;
    bool is_fully_refunded = false;
    std::optional<std::string> refund_reason;
    std::optional<TimePoint> refunded_at;
    std::optional<Uuid> refunded_by;
    Modifiers modifiers;
    std::optional<std::string> notes;
    Json metadata = Json::object();
    OrderItemStatus status{order_item_status::kPending};
    TimePoint created_at{};
    TimePoint updated_at{};

    // total_price = quantity x unit_price, exact to the cent.
    void CalculateTotalPrice();
    bool CanBeModified() const { return status == order_item_status::kPending; }
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::OrderItem> {
    using T = entities::OrderItem;
    static constexpr std::string_view kName = "OrderItem";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("order_id", "OrderID", &T::order_id),
        F("product_id", "ProductID", &T::product_id),
        F("product_name", "ProductName", &T::product_name).NotStored(),
        F("product_variant_id", "ProductVariantID", &T::product_variant_id),
        F("product_variant_name", "ProductVariantName", &T::product_variant_name).NotStored().OmitEmpty(),
        F("quantity", "Quantity", &T::quantity), F("unit_price", "UnitPrice", &T::unit_price),
        F("total_price", "TotalPrice", &T::total_price), F("unit_cost", "UnitCost", &T::unit_cost).Hidden(),
        F("total_cost", "TotalCost", &T::total_cost).Hidden(),
        F("refund_amount", "RefundAmount", &T::refund_amount).Hidden(),
        F("refund_quantity", "RefundQuantity", &T::refund_quantity).Hidden(),
        F("is_partially_refunded", "IsPartiallyRefunded", &T::is_partially_refunded).Hidden(),
        F("is_fully_refunded", "IsFullyRefunded", &T::is_fully_refunded).Hidden(),
        F("refund_reason", "RefundReason", &T::refund_reason).Chars(255).Hidden(),
        F("refunded_at", "RefundedAt", &T::refunded_at).Hidden(),
        F("refunded_by", "RefundedBy", &T::refunded_by).Hidden(), F("modifiers", "Modifiers", &T::modifiers),
        F("notes", "Notes", &T::notes).Chars(500).OmitEmpty(),
        F("metadata", "Metadata", &T::metadata).OmitEmpty(), F("status", "Status", &T::status).Chars(50),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
