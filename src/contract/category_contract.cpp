#include "contract/category_contract.hpp"

namespace pos::contract {

OrderedJson CategoryResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    j["description"] = json::Value(description);
    j["business_type"] = "restaurant";
    j["metadata"] = OrderedJson::object();
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

OrderedJson ListCategoriesResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& c : categories) arr.push_back(c.ToJson());
    j["categories"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract
