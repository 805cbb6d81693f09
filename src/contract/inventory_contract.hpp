/*
 * Carries stock counts between JSON and the stock code: bodies that create, set and adjust a row,
 * and the filters that list rows. The Contract specializations tie the JSON keys of the three
 * bodies to their members and bound the counts by entities::kMaxStockCount. A list is answered as
 * a Page with its rows under "inventory" and, when nothing matches, a total of 0 pages.
 */
#pragma once
// Wire records of the inventory endpoints. A stock row is answered as the stored record.
#include <optional>
#include <string>
#include <vector>

#include "contract/page.hpp"
#include "entities/catalog.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using InventoryResponse = entities::Inventory;

struct CreateInventoryRequest {
    Uuid outlet_id;
    Uuid product_id;
    int64_t quantity = 0;
    int64_t reorder_level = 0;
};

struct UpdateInventoryRequest {
    // An empty optional means the count was not sent, which a plain integer could not tell from a
    // sent 0.
    std::optional<int64_t> quantity;
    std::optional<int64_t> reorder_level;
};

struct AdjustInventoryRequest {
    Uuid product_id;
    Uuid outlet_id;
    // The signed type lets one field carry a rise or a fall.
    int64_t delta = 0;
    std::string reason;
};

struct ListInventoryRequest {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    std::optional<Uuid> outlet_id;
    std::optional<Uuid> product_id;
    std::optional<Uuid> category_id;
    std::optional<bool> low_stock_only;
    std::optional<bool> zero_stock_only;
};

using ListInventoryResponse = Page<InventoryResponse, "inventory">;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateInventoryRequest> {
    using T = contract::CreateInventoryRequest;
    static constexpr std::string_view kName = "CreateInventoryRequest";
    static constexpr auto kFields = std::make_tuple(
        F("outlet_id", "OutletID", &T::outlet_id), F("product_id", "ProductID", &T::product_id),
        F("quantity", "Quantity", &T::quantity).Bounded(entities::kMaxStockCount),
        F("reorder_level", "ReorderLevel", &T::reorder_level).Bounded(entities::kMaxStockCount));
};

template <>
struct Contract<contract::UpdateInventoryRequest> {
    using T = contract::UpdateInventoryRequest;
    static constexpr std::string_view kName = "UpdateInventoryRequest";
    static constexpr auto kFields = std::make_tuple(
        F("quantity", "Quantity", &T::quantity).Bounded(entities::kMaxStockCount),
        F("reorder_level", "ReorderLevel", &T::reorder_level).Bounded(entities::kMaxStockCount));
};

template <>
struct Contract<contract::AdjustInventoryRequest> {
    using T = contract::AdjustInventoryRequest;
    static constexpr std::string_view kName = "AdjustInventoryRequest";
    // delta shares the bound of the stored counts although it is a difference and not a level;
    // reason has no rule or length limit attached.
    static constexpr auto kFields = std::make_tuple(
        F("product_id", "ProductID", &T::product_id), F("outlet_id", "OutletID", &T::outlet_id),
        F("delta", "Delta", &T::delta).Bounded(entities::kMaxStockCount), F("reason", "Reason", &T::reason));
};

}  // namespace pos::binding
