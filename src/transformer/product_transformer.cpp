/*
 * Builds new catalog records from create requests and lays update requests over stored ones,
 * working in memory alone. Request metadata passes through ObjectOrEmpty or an is_object check
 * first, so a value that is not an object never reaches a record. Updates then go through Merge,
 * which keeps the stored keys the request does not name.
 */
#include "transformer/product_transformer.hpp"

namespace pos::transformer {
namespace {

Json ObjectOrEmpty(const std::optional<Json>& value) {
    return value && value->is_object() ? *value : Json::object();
}

// Merges one level deep: a nested object is replaced whole, so {"a":{"x":1}} with {"a":{"y":2}}
// becomes {"a":{"y":2}}. A JSON null is stored as a value and does not delete its key.
void Merge(Json& into, const Json& from) {
    if (!into.is_object()) into = Json::object();
    for (auto it = from.begin(); it != from.end(); ++it) into[it.key()] = it.value();
}

}  // namespace

entities::Product NewProduct(const contract::CreateProductRequest& req, const Uuid& organization_id) {
    entities::Product product;
    product.organization_id = organization_id;
    product.category_id = req.category_id;
    product.sku = req.sku;
    product.name = req.name;
    product.description = req.description;
    product.price = req.price;
    product.cost = req.cost && *req.cost > 0 ? *req.cost : 0;
    if (req.business_type && !req.business_type->empty()) product.business_type = *req.business_type;
    product.metadata = ObjectOrEmpty(req.metadata);
    // Written after the metadata, so it wins over an "image" key sent inside it.
    if (req.image) product.metadata["image"] = *req.image;
    product.is_active = true;
    return product;
}

entities::ProductVariant NewProductVariant(const contract::CreateProductVariantRequest& req,
                                           const Uuid& product_id) {
    entities::ProductVariant variant;
    variant.product_id = product_id;
    variant.name = req.name;
    variant.price_modifier = req.price_modifier;
    variant.cost = req.cost;
    variant.metadata = ObjectOrEmpty(req.metadata);
    return variant;
}

void ApplyUpdate(entities::Product& product, const contract::UpdateProductRequest& req) {
    if (req.category_id) product.category_id = *req.category_id;
    if (req.sku) product.sku = *req.sku;
    if (req.name) product.name = *req.name;
    if (req.description) product.description = *req.description;
    if (req.price) product.price = *req.price;
    if (req.cost) product.cost = *req.cost;
    if (req.is_active) product.is_active = *req.is_active;
    // The image goes into a copy of the request's metadata, so one Merge applies both; with
    // neither sent, the stored keys stay as they are.
    Json metadata = ObjectOrEmpty(req.metadata);
    if (req.image) metadata["image"] = *req.image;
    Merge(product.metadata, metadata);
}

void ApplyUpdate(entities::ProductVariant& variant, const contract::UpdateProductVariantRequest& req) {
    if (req.name) variant.name = *req.name;
    if (req.price_modifier) variant.price_modifier = *req.price_modifier;
    if (req.cost) variant.cost = *req.cost;
    if (req.metadata && req.metadata->is_object()) Merge(variant.metadata, *req.metadata);
}

}  // namespace pos::transformer
