#include "contract/inventory_contract.hpp"

namespace pos::contract {

OrderedJson InventoryResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["outlet_id"] = outlet_id.String();
    j["product_id"] = product_id.String();
    j["quantity"] = quantity;
    j["reorder_level"] = reorder_level;
    j["is_low_stock"] = is_low_stock;
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

OrderedJson ListInventoryResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& r : inventory) arr.push_back(r.ToJson());
    j["inventory"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract
