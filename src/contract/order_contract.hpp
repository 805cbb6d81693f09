/*
 * Describes what clients send to open, extend, change and list orders, and what some of these
 * calls answer. Bodies are bound through the Contract specializations, where Fits ties a text to
 * the entity column that holds it. The list passes through two records: ListOrdersQuery keeps the
 * filters as raw text, and ListOrdersRequest keeps them parsed and carries the rules for page and
 * limit. Some members are bound although they have no effect on the order, as noted beside them.
 */
#pragma once
// Wire records of the order endpoints. Orders and lines are answered as the stored records.
#include <optional>
#include <string>
#include <vector>

#include "entities/order.hpp"
#include "entities/order_item.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using OrderResponse = entities::Order;
using OrderItemResponse = entities::OrderItem;

struct CreateOrderItemRequest {
    Uuid product_id;
    std::optional<Uuid> product_variant_id;
    int quantity = 0;
    std::optional<double> unit_price;  // checked, never used: prices come from the catalog
    // Two states besides a filled list: an empty optional means the key was left out, while an
    // empty vector means an empty list was sent. The elements are free-form JSON.
    std::optional<std::vector<Json>> modifiers;
    std::optional<std::string> notes;
    std::optional<Json> metadata;
};

struct CreateOrderRequest {
    Uuid outlet_id;
    Uuid user_id;  // ignored: the order is the caller's
    std::optional<std::string> table_number;
    std::string order_type;
    std::optional<std::string> notes;  // ignored: orders keep no notes
    std::vector<CreateOrderItemRequest> order_items;
    std::optional<std::string> customer_name;
};

struct AddToOrderRequest {
    // The same line record as in CreateOrderRequest, so a change to its fields or rules reaches
    // both opening an order and adding to one.
    std::vector<CreateOrderItemRequest> order_items;
    std::optional<std::string> notes;  // ignored
    std::optional<Json> metadata;      // merged into the order's
};

// Gives two views of one change: just the new lines in added_items, and the order they went into
// in updated_order.
struct AddToOrderResponse {
    Uuid order_id;
    std::string order_number;
    std::vector<OrderItemResponse> added_items;  // as written, not read back
    OrderResponse updated_order;
};

struct UpdateOrderRequest {
    std::optional<std::string> table_number;
    std::optional<std::string> status;  // any text is stored
    // Optional so that a discount of 0 differs from a discount left out of the request.
    std::optional<double> discount_amount;
    std::optional<std::string> notes;  // ignored
    std::optional<Json> metadata;      // merged into the order's
};

struct SetOrderCustomerRequest {
    Uuid customer_id;
};

struct SetOrderCustomerResponse {
    Uuid order_id;
    Uuid customer_id;
    std::string message;
};

// The list's query parameters as sent; page and limit must be integers when present.
struct ListOrdersQuery {
    // Held as text and not as typed values, so a malformed filter such as is_void=maybe can still
    // be read here and is dropped when the values are parsed.
    std::optional<std::string> organization_id, outlet_id, user_id, customer_id;
    std::optional<std::string> order_type, status, payment_status;
    std::optional<std::string> is_void, is_refund;
    std::optional<std::string> date_from, date_to;  // YYYY-MM-DD
    std::optional<std::string> search;
    int64_t page = 1;
    int64_t limit = 10;
};

// The query with its values parsed; a value that does not parse sets no filter.
struct ListOrdersRequest {
    std::optional<Uuid> organization_id, outlet_id, user_id, customer_id;
    std::optional<std::string> order_type, status, payment_status;
    // Three states: empty sets no filter, while true and false each ask for one kind of order.
    // Text that does not parse ends as empty and so leaves the list wider.
    std::optional<bool> is_void, is_refund;
    std::optional<TimePoint> date_from, date_to;  // 00:00 UTC of the day
    std::optional<std::string> search;
    int64_t page = 1;
    int64_t limit = 10;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateOrderItemRequest> {
    using T = contract::CreateOrderItemRequest;
    static constexpr std::string_view kName = "CreateOrderItemRequest";
    // unit_price has an entry even though prices come from the catalog: without one the sent value
    // would not reach the member and could not be checked.
    static constexpr auto kFields =
        std::make_tuple(F("product_id", "ProductID", &T::product_id),
                        F("product_variant_id", "ProductVariantID", &T::product_variant_id),
                        F("quantity", "Quantity", &T::quantity), F("unit_price", "UnitPrice", &T::unit_price),
                        F("modifiers", "Modifiers", &T::modifiers),
                        F("notes", "Notes", &T::notes).Fits<entities::OrderItem>("notes"),
                        F("metadata", "Metadata", &T::metadata));
};

template <>
struct Contract<contract::CreateOrderRequest> {
    using T = contract::CreateOrderRequest;
    static constexpr std::string_view kName = "CreateOrderRequest";
    // table_number and order_type are held to the order columns of the same names. notes needs no
    // such limit because it is not kept.
    static constexpr auto kFields = std::make_tuple(
        F("outlet_id", "OutletID", &T::outlet_id), F("user_id", "UserID", &T::user_id),
        F("table_number", "TableNumber", &T::table_number).Fits<entities::Order>("table_number"),
        F("order_type", "OrderType", &T::order_type).Fits<entities::Order>("order_type"),
        F("notes", "Notes", &T::notes), F("order_items", "OrderItems", &T::order_items),
        F("customer_name", "CustomerName", &T::customer_name));
};

template <>
struct Contract<contract::AddToOrderRequest> {
    using T = contract::AddToOrderRequest;
    static constexpr std::string_view kName = "AddToOrderRequest";
    // This metadata belongs to the order; metadata of a single line is bound inside order_items by
    // the line's own Contract.
    static constexpr auto kFields =
        std::make_tuple(F("order_items", "OrderItems", &T::order_items), F("notes", "Notes", &T::notes),
                        F("metadata", "Metadata", &T::metadata));
};

template <>
struct Contract<contract::AddToOrderResponse> {
    using T = contract::AddToOrderResponse;
    static constexpr std::string_view kName = "AddToOrderResponse";
    static constexpr auto kFields = std::make_tuple(F("order_id", "OrderID", &T::order_id),
                                                    F("order_number", "OrderNumber", &T::order_number),
                                                    F("added_items", "AddedItems", &T::added_items),
                                                    F("updated_order", "UpdatedOrder", &T::updated_order));
};

template <>
struct Contract<contract::UpdateOrderRequest> {
    using T = contract::UpdateOrderRequest;
    static constexpr std::string_view kName = "UpdateOrderRequest";
    // status is held to its column but to no list of allowed values, so a new status needs no
    // change here.
    static constexpr auto kFields = std::make_tuple(
        F("table_number", "TableNumber", &T::table_number).Fits<entities::Order>("table_number"),
        F("status", "Status", &T::status).Fits<entities::Order>("status"),
        F("discount_amount", "DiscountAmount", &T::discount_amount), F("notes", "Notes", &T::notes),
        F("metadata", "Metadata", &T::metadata));
};

template <>
struct Contract<contract::SetOrderCustomerRequest> {
    using T = contract::SetOrderCustomerRequest;
    static constexpr std::string_view kName = "SetOrderCustomerRequest";
    static constexpr auto kFields = std::make_tuple(F("customer_id", "CustomerID", &T::customer_id));
};

template <>
struct Contract<contract::SetOrderCustomerResponse> {
    using T = contract::SetOrderCustomerResponse;
    static constexpr std::string_view kName = "SetOrderCustomerResponse";
    static constexpr auto kFields = std::make_tuple(F("order_id", "OrderID", &T::order_id),
                                                    F("customer_id", "CustomerID", &T::customer_id),
                                                    F("message", "Message", &T::message));
};

// Only page and limit carry rules: the handler runs them after the query is read.
template <>
struct Contract<contract::ListOrdersRequest> {
    using T = contract::ListOrdersRequest;
    static constexpr std::string_view kName = "ListOrdersRequest";
    // The defaults 1 and 10 meet the rules, so a query that names neither passes. A page of 0
    // fails min=1; a limit of 100 passes and 101 fails. The filters have no entry, so these rules
    // do not look at them.
    static constexpr auto kFields = std::make_tuple(F("page", "Page", &T::page, "required,min=1"),
                                                    F("limit", "Limit", &T::limit, "required,min=1,max=100"));
};

}  // namespace pos::binding
