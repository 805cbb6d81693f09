#include "mappers/product_mapper.hpp"

namespace pos::mappers {

models::ProductVariantResponse ProductVariantEntityToResponse(const entities::ProductVariant& v) {
    models::ProductVariantResponse m;
    m.id = v.id;
    m.product_id = v.product_id;
    m.name = v.name;
    m.price_modifier = v.price_modifier;
    m.cost = v.cost;
    m.metadata = v.metadata;
    m.created_at = v.created_at;
    m.updated_at = v.updated_at;
    return m;
}

models::ProductResponse ProductEntityToResponse(const entities::Product& p) {
    models::ProductResponse m;
    m.id = p.id;
    m.organization_id = p.organization_id;
    m.category_id = p.category_id;
    m.sku = p.sku;
    m.name = p.name;
    m.description = p.description;
    m.price = p.price;
    m.cost = p.cost;
    m.business_type = p.business_type;
    m.metadata = p.metadata;
    m.is_active = p.is_active;
    m.created_at = p.created_at;
    m.updated_at = p.updated_at;
    m.variants.reserve(p.variants.size());
    for (const auto& v : p.variants) m.variants.push_back(ProductVariantEntityToResponse(v));
    return m;
}

void UpdateProductEntityFromRequest(entities::Product& p, const models::UpdateProductRequest& req) {
    if (req.category_id) p.category_id = *req.category_id;
    if (req.sku) p.sku = *req.sku;  // an empty SKU is stored as empty text
    if (req.name) p.name = *req.name;
    if (req.description) p.description = *req.description;
    if (req.price) p.price = *req.price;
    if (req.cost) p.cost = *req.cost;
    if (req.is_active) p.is_active = *req.is_active;
    if (!p.metadata.is_object()) p.metadata = Json::object();
    if (req.metadata.is_object())
        for (auto it = req.metadata.begin(); it != req.metadata.end(); ++it) p.metadata[it.key()] = it.value();
}

}  // namespace pos::mappers
