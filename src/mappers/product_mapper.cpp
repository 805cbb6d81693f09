/*
 * Turns stored products and their variants into response models, and applies update requests to
 * stored products. The public overloads choose between copying and moving; two private templates
 * hold the single field list for both cases, so a new field is added in one place. The update path
 * is separate and changes the record in place.
 */
#include "mappers/product_mapper.hpp"

#include <type_traits>
#include <utility>

namespace pos::mappers {

namespace {

// Copies from an lvalue, moves from an rvalue.
template <class V>
models::ProductVariantResponse VariantModel(V&& v) {
    models::ProductVariantResponse m;
    m.id = v.id;
    m.product_id = v.product_id;
    // Forwarding moves only the member named here, so the later reads of v's other members remain
    // valid even when v is an rvalue.
    m.name = std::forward<V>(v).name;
    m.price_modifier = v.price_modifier;
    m.cost = v.cost;
    m.metadata = std::forward<V>(v).metadata;
    m.created_at = v.created_at;
    m.updated_at = v.updated_at;
    return m;
}

template <class P>
models::ProductResponse ProductModel(P&& p) {
    models::ProductResponse m;
    m.id = p.id;
    m.organization_id = p.organization_id;
    m.category_id = p.category_id;
    m.sku = std::forward<P>(p).sku;
    m.name = std::forward<P>(p).name;
    m.description = std::forward<P>(p).description;
    m.price = p.price;
    m.cost = p.cost;
    m.business_type = std::forward<P>(p).business_type;
    m.metadata = std::forward<P>(p).metadata;
    m.is_active = p.is_active;
    m.created_at = p.created_at;
    m.updated_at = p.updated_at;
    m.variants.reserve(p.variants.size());
    // The loop variable is an lvalue even when the product is an rvalue, so variants must be moved
    // explicitly. For an lvalue argument P&& collapses to an lvalue reference and the copying
    // branch is compiled, leaving the caller's product intact.
    for (auto& v : p.variants) {
        if constexpr (std::is_rvalue_reference_v<P&&>)
            m.variants.push_back(VariantModel(std::move(v)));
        else
            m.variants.push_back(VariantModel(v));
    }
    return m;
}

}  // namespace

models::ProductVariantResponse ProductVariantEntityToResponse(const entities::ProductVariant& v) {
    return VariantModel(v);
}
models::ProductVariantResponse ProductVariantEntityToResponse(entities::ProductVariant&& v) {
    return VariantModel(std::move(v));
}
models::ProductResponse ProductEntityToResponse(const entities::Product& p) { return ProductModel(p); }
models::ProductResponse ProductEntityToResponse(entities::Product&& p) { return ProductModel(std::move(p)); }

void UpdateProductEntityFromRequest(entities::Product& p, const models::UpdateProductRequest& req) {
    if (req.category_id) p.category_id = *req.category_id;
    if (req.sku) p.sku = *req.sku;  // an empty SKU is stored as empty text
    if (req.name) p.name = *req.name;
    if (req.description) p.description = *req.description;
    if (req.price) p.price = *req.price;
    if (req.cost) p.cost = *req.cost;
    if (req.is_active) p.is_active = *req.is_active;
    // Key assignment below needs an object, so any other stored value is replaced by an empty one
    // first. Stored {"a":1,"b":2} updated with {"b":3,"c":4} then gives {"a":1,"b":3,"c":4}.
    if (!p.metadata.is_object()) p.metadata = Json::object();
    if (req.metadata.is_object())
        for (auto it = req.metadata.begin(); it != req.metadata.end(); ++it) p.metadata[it.key()] = it.value();
}

}  // namespace pos::mappers
