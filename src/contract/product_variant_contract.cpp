/*
 * Writes a product variant as one JSON object, with its keys in a fixed order.
 */
#include "contract/product_variant_contract.hpp"

namespace pos::contract {

void ProductVariantResponse::WriteJson(json::Writer& w) const {
    w.BeginObject()
        .Field("id", id)
        .Field("product_id", product_id)
        .Field("name", name)
        .Field("price_modifier", price_modifier)
        .Field("cost", cost)
        .Key("metadata");
    // Metadata of another kind, such as null or an array, is replaced by {}, so the key holds an
    // object either way.
    if (metadata.is_object()) w.Value(metadata);
    else w.BeginObject().EndObject();
    w.Field("created_at", created_at).Field("updated_at", updated_at).EndObject();
}

}  // namespace pos::contract
