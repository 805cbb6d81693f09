/*
 * Describes the requests that take back an order or some of its lines, by a void or by a refund. A
 * void names its scope in type, with "ALL" or "ITEM", and lists lines with a quantity each. A
 * refund has no type: it is either an amount or a list of lines, and values left out of a line
 * fall back to defaults. The Contract specializations check each field by itself, while conditions
 * between fields are left to other code.
 */
#pragma once
// Wire records of voids (before an order is fully paid) and order refunds (after).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entities/order.hpp"
#include "util/binding.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

inline constexpr std::string_view kVoidAll = "ALL";
inline constexpr std::string_view kVoidItem = "ITEM";
// The OneOf rule on VoidOrderRequest::type reads this list, so a scope added as a constant also
// has to be added here before a request can use it.
inline constexpr binding::ValueList kVoidTypes{kVoidAll, kVoidItem};

struct VoidItemRequest {
    Uuid order_item_id;
    int64_t quantity = 0;
};

struct VoidOrderRequest {
    Uuid order_id;
    std::string reason;
    std::string type;                    // "ALL" or "ITEM"
    std::vector<VoidItemRequest> items;  // required for "ITEM"
};

struct VoidOrderResponse {
    std::string message;
};

struct RefundOrderItemRequest {
    Uuid order_item_id;
    // For a line of 5 units with 2 already refunded, 0 stands for the remaining 3.
    int64_t refund_quantity = 0;          // 0: the units the line still has
    // Optional so that a sent 0 differs from no amount at all. With no amount, 2 units at a unit
    // price of 4.50 come to 9.00.
    std::optional<double> refund_amount;  // absent: quantity x unit price
    std::optional<std::string> reason;    // absent: the order's reason
};

// Either an amount for the whole order or lines, never both.
struct RefundOrderRequest {
    std::optional<std::string> reason;
    std::optional<double> refund_amount;
    std::vector<RefundOrderItemRequest> order_items;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::VoidItemRequest> {
    using T = contract::VoidItemRequest;
    static constexpr std::string_view kName = "VoidItemRequest";
    // A void has to name at least one unit per line; 0 is no shorthand here, unlike
    // refund_quantity in a refund.
    static constexpr auto kFields =
        std::make_tuple(F("order_item_id", "OrderItemID", &T::order_item_id, "required"),
                        F("quantity", "Quantity", &T::quantity, "required,min=1"));
};

// "items" is required for type "ITEM": the validator checks that itself.
template <>
struct Contract<contract::VoidOrderRequest> {
    using T = contract::VoidOrderRequest;
    static constexpr std::string_view kName = "VoidOrderRequest";
    // The reason is held to the order's void_reason column, whose name differs from the JSON key.
    // OneOf is chained to "required", so type has to be sent and has to be one of the listed
    // scopes.
    static constexpr auto kFields =
        std::make_tuple(F("order_id", "OrderID", &T::order_id, "required"),
                        F("reason", "Reason", &T::reason, "required").Fits<entities::Order>("void_reason"),
                        F("type", "Type", &T::type, Rules("required").OneOf(contract::kVoidTypes)),
                        F("items", "Items", &T::items, "omitempty,dive"));
};

template <>
struct Contract<contract::VoidOrderResponse> {
    using T = contract::VoidOrderResponse;
    static constexpr std::string_view kName = "VoidOrderResponse";
    static constexpr auto kFields = std::make_tuple(F("message", "Message", &T::message));
};

template <>
struct Contract<contract::RefundOrderItemRequest> {
    using T = contract::RefundOrderItemRequest;
    static constexpr std::string_view kName = "RefundOrderItemRequest";
    // "omitempty" comes before min=1 so that a refund_quantity of 0 keeps its meaning of all units
    // left; -1 still fails.
    static constexpr auto kFields =
        std::make_tuple(F("order_item_id", "OrderItemID", &T::order_item_id, "required"),
                        F("refund_quantity", "RefundQuantity", &T::refund_quantity, "omitempty,min=1"),
                        F("refund_amount", "RefundAmount", &T::refund_amount, "omitempty,min=0"),
                        F("reason", "Reason", &T::reason, "omitempty,max=255"));
};

template <>
struct Contract<contract::RefundOrderRequest> {
    using T = contract::RefundOrderRequest;
    static constexpr std::string_view kName = "RefundOrderRequest";
    // These rules look at one field at a time, so the choice between refund_amount and order_items
    // is not expressed by them. "dive" applies the line Contract above to each element.
    static constexpr auto kFields =
        std::make_tuple(F("reason", "Reason", &T::reason, "omitempty,max=255"),
                        F("refund_amount", "RefundAmount", &T::refund_amount, "omitempty,min=0"),
                        F("order_items", "OrderItems", &T::order_items, "omitempty,dive"));
};

}  // namespace pos::binding
