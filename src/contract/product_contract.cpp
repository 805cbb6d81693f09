#include "contract/product_contract.hpp"

namespace pos::contract {

OrderedJson ProductResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["category_id"] = category_id.String();
    j["sku"] = json::Value(sku);
    j["name"] = name;
    j["description"] = json::Value(description);
    j["price"] = price;
    j["cost"] = cost;
    j["business_type"] = business_type;
    j["metadata"] = metadata.is_object() ? metadata : Json::object();
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (!variants.empty()) {
        OrderedJson arr = OrderedJson::array();
        for (const auto& v : variants) arr.push_back(v.ToJson());
        j["variants"] = std::move(arr);
    }
    return j;
}

OrderedJson ListProductsResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& p : products) arr.push_back(p.ToJson());
    j["products"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract
