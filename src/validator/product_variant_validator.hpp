/*
 * Checks for creating and updating product variants; an empty Check means the request passed.
 */
#pragma once
#include "contract/product_variant_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

class ProductVariantValidator {
public:
    Check ValidateCreateProductVariantRequest(const contract::CreateProductVariantRequest& req) const;
    Check ValidateUpdateProductVariantRequest(const contract::UpdateProductVariantRequest& req) const;
};

}  // namespace pos::validator
