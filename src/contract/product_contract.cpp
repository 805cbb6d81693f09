#include "contract/product_contract.hpp"

#include "contract/object_writer.hpp"

namespace pos::contract {

OrderedJson ProductResponse::ToJson() const {
    ObjectWriter w(14);
    w.Put("id", id.String())
        .Put("organization_id", organization_id.String())
        .Put("category_id", category_id.String())
        .Put("sku", json::Value(sku))
        .Put("name", name)
        .Put("description", json::Value(description))
        .Put("price", price)
        .Put("cost", cost)
        .Put("business_type", business_type)
        .Put("metadata", metadata.is_object() ? OrderedJson(metadata) : OrderedJson::object())
        .Put("is_active", is_active)
        .Put("created_at", json::FormatTime(created_at))
        .Put("updated_at", json::FormatTime(updated_at));
    if (!variants.empty()) {
        OrderedJson arr = OrderedJson::array();
        arr.get_ptr<OrderedJson::array_t*>()->reserve(variants.size());
        for (const auto& v : variants) arr.push_back(v.ToJson());
        w.Put("variants", std::move(arr));
    }
    return std::move(w).Take();
}

OrderedJson ListProductsResponse::ToJson() const {
    OrderedJson arr = OrderedJson::array();
    arr.get_ptr<OrderedJson::array_t*>()->reserve(products.size());
    for (const auto& p : products) arr.push_back(p.ToJson());
    ObjectWriter w(5);
    w.Put("products", std::move(arr))
        .Put("total_count", total_count)
        .Put("page", page)
        .Put("limit", limit)
        .Put("total_pages", total_pages);
    return std::move(w).Take();
}

}  // namespace pos::contract
