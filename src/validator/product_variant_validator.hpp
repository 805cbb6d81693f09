/*
 * Declares the product variant checks as an interface in pos::handler and a stateless
 * implementation in pos::validator.
 */
#pragma once
#include "contract/product_variant_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

// Both checks take a pointer that may be null and return an empty Check when the request passes.
class ProductVariantValidator {
public:
    virtual ~ProductVariantValidator() = default;
    virtual validator::Check ValidateCreateProductVariantRequest(
        const contract::CreateProductVariantRequest* req) const = 0;
    virtual validator::Check ValidateUpdateProductVariantRequest(
        const contract::UpdateProductVariantRequest* req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

class ProductVariantValidatorImpl final : public handler::ProductVariantValidator {
public:
    Check ValidateCreateProductVariantRequest(
        const contract::CreateProductVariantRequest* req) const override;
    Check ValidateUpdateProductVariantRequest(
        const contract::UpdateProductVariantRequest* req) const override;
};

}  // namespace pos::validator
