#include "contract/product_variant_contract.hpp"

#include "contract/object_writer.hpp"

namespace pos::contract {

OrderedJson ProductVariantResponse::ToJson() const {
    ObjectWriter w(8);
    w.Put("id", id.String())
        .Put("product_id", product_id.String())
        .Put("name", name)
        .Put("price_modifier", price_modifier)
        .Put("cost", cost)
        .Put("metadata", metadata.is_object() ? OrderedJson(metadata) : OrderedJson::object())
        .Put("created_at", json::FormatTime(created_at))
        .Put("updated_at", json::FormatTime(updated_at));
    return std::move(w).Take();
}

}  // namespace pos::contract
