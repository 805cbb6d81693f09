#pragma once
// Product and variant requests applied to the stored records: the defaults of a new one, and an
// update's present fields.
#include "contract/product_contract.hpp"
#include "entities/catalog.hpp"

namespace pos::transformer {

// Active, cost 0 unless positive, business type "restaurant" unless given, metadata {} unless an
// object is given, with `image` put into it. No variants: they are stored one by one.
entities::Product NewProduct(const contract::CreateProductRequest& req, const Uuid& organization_id);
// Metadata {} unless an object is given.
entities::ProductVariant NewProductVariant(const contract::CreateProductVariantRequest& req,
                                           const Uuid& product_id);

// Present fields overwrite the stored ones (an empty SKU is stored as empty text); metadata keys,
// and `image`, are merged into the stored object one by one, none removed.
void ApplyUpdate(entities::Product& product, const contract::UpdateProductRequest& req);
// Present fields overwrite the stored ones; metadata keys are merged one by one, none removed.
void ApplyUpdate(entities::ProductVariant& variant, const contract::UpdateProductVariantRequest& req);

}  // namespace pos::transformer
