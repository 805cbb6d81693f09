/*
 * Writes products straight to a json::Writer, field by field, so the order of the calls is the
 * order of the keys in the output.
 */
#include "contract/product_contract.hpp"

namespace pos::contract {

void ProductResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("id", id)
        .Field("organization_id", organization_id)
        .Field("category_id", category_id)
        .Field("sku", sku)
        .Field("name", name)
        .Field("description", description)
        .Field("price", price)
        .Field("cost", cost)
        .Field("business_type", business_type)
        .Key("metadata");
    // The key is already written by now, so both branches must add a value or the output would be
    // broken. Anything but an object, null included, goes out as {}.
    if (metadata.is_object()) w.Value(metadata);
    else w.BeginObject().EndObject();
    w.Field("is_active", is_active).Field("created_at", created_at).Field("updated_at", updated_at);
    // A product without variants gets no such key at all, in place of an empty array.
    if (!variants.empty()) w.Field("variants", variants);
    w.EndObject();
}

void ListProductsResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("products", products)
        .Field("total_count", total_count)
        .Field("page", page)
        .Field("limit", limit)
        .Field("total_pages", total_pages)
        .EndObject();
}

}  // namespace pos::contract
