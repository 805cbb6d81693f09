#include "transformer/product_transformer.hpp"

namespace pos::transformer {

models::CreateProductRequest CreateProductRequestToModel(const contract::CreateProductRequest& req,
                                                         const Uuid& organization_id) {
    models::CreateProductRequest m;
    m.organization_id = organization_id;
    m.category_id = req.category_id;
    m.sku = req.sku;
    m.name = req.name;
    m.description = req.description;
    m.price = req.price;
    m.cost = req.cost.value_or(0);
    m.business_type = req.business_type.value_or("restaurant");
    m.metadata = req.metadata && req.metadata->is_object() ? *req.metadata : Json::object();
    if (req.image) m.metadata["image"] = *req.image;
    m.variants.reserve(req.variants.size());
    for (const auto& v : req.variants) {
        models::CreateProductVariantRequest mv;
        mv.name = v.name;
        mv.price_modifier = v.price_modifier;
        mv.cost = v.cost;
        mv.metadata = v.metadata && v.metadata->is_object() ? *v.metadata : Json::object();
        m.variants.push_back(std::move(mv));
    }
    m.initial_stock = req.initial_stock.value_or(0);
    m.reorder_level = req.reorder_level.value_or(0);
    m.create_inventory = req.create_inventory;
    return m;
}

contract::ProductVariantResponse ProductVariantModelToResponse(const models::ProductVariantResponse& m) {
    contract::ProductVariantResponse r;
    r.id = m.id;
    r.product_id = m.product_id;
    r.name = m.name;
    r.price_modifier = m.price_modifier;
    r.cost = m.cost;
    r.metadata = m.metadata;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    return r;
}

contract::ProductResponse ProductModelResponseToResponse(const models::ProductResponse& m) {
    contract::ProductResponse r;
    r.id = m.id;
    r.organization_id = m.organization_id;
    r.category_id = m.category_id;
    r.sku = m.sku;
    r.name = m.name;
    r.description = m.description;
    r.price = m.price;
    r.cost = m.cost;
    r.business_type = m.business_type;
    r.metadata = m.metadata;
    r.is_active = m.is_active;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    r.variants.reserve(m.variants.size());
    for (const auto& v : m.variants) r.variants.push_back(ProductVariantModelToResponse(v));
    return r;
}

std::vector<contract::ProductResponse> ProductsToResponses(const std::vector<models::ProductResponse>& products) {
    std::vector<contract::ProductResponse> out;
    out.reserve(products.size());
    for (const auto& p : products) out.push_back(ProductModelResponseToResponse(p));
    return out;
}

}  // namespace pos::transformer
