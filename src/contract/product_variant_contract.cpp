#include "contract/product_variant_contract.hpp"

namespace pos::contract {

OrderedJson ProductVariantResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["product_id"] = product_id.String();
    j["name"] = name;
    j["price_modifier"] = price_modifier;
    j["cost"] = cost;
    j["metadata"] = metadata.is_object() ? metadata : Json::object();
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

}  // namespace pos::contract
