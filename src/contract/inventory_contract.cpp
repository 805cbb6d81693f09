/*
 * Writes a stock row, or one page of rows, as JSON with the keys in the order of the calls.
 * is_low_stock is copied from the record, not worked out from quantity and reorder_level at this
 * point.
 */
#include "contract/inventory_contract.hpp"

namespace pos::contract {

void InventoryResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("id", id)
        .Field("outlet_id", outlet_id)
        .Field("product_id", product_id)
        .Field("quantity", quantity)
        .Field("reorder_level", reorder_level)
        .Field("is_low_stock", is_low_stock)
        .Field("updated_at", updated_at)
        .EndObject();
}

void ListInventoryResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("inventory", inventory)
        .Field("total_count", total_count)
        .Field("page", page)
        .Field("limit", limit)
        .Field("total_pages", total_pages)
        .EndObject();
}

}  // namespace pos::contract
