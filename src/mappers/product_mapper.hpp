#pragma once
// Stored product records to internal models and back.
#include "entities/catalog.hpp"
#include "models/product_model.hpp"

namespace pos::mappers {

models::ProductVariantResponse ProductVariantEntityToResponse(const entities::ProductVariant& v);
models::ProductVariantResponse ProductVariantEntityToResponse(entities::ProductVariant&& v);
// The product with the variants loaded alongside it.
models::ProductResponse ProductEntityToResponse(const entities::Product& p);
models::ProductResponse ProductEntityToResponse(entities::Product&& p);
// Present fields overwrite the stored ones; metadata keys are merged one by one, none removed.
void UpdateProductEntityFromRequest(entities::Product& p, const models::UpdateProductRequest& req);

}  // namespace pos::mappers
