/*
 * Writes a category and a page of categories as JSON, with the keys in the order of the calls;
 * business_type is always "restaurant" and metadata always an empty object, since neither is read
 * from the record.
 */
#include "contract/category_contract.hpp"

namespace pos::contract {

void CategoryResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("id", id)
        .Field("organization_id", organization_id)
        .Field("name", name)
        .Field("description", description)
        .Field("business_type", "restaurant")
        .Key("metadata")
        .BeginObject()
        .EndObject()
        .Field("created_at", created_at)
        .Field("updated_at", updated_at)
        .EndObject();
}

void ListCategoriesResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("categories", categories)
        .Field("total_count", total_count)
        .Field("page", page)
        .Field("limit", limit)
        .Field("total_pages", total_pages)
        .EndObject();
}

}  // namespace pos::contract
