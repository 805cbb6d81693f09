/*
 * Checks requests that create or update a product variant and returns the first failure, or
 * std::nullopt. The name is the only text examined; it is required on create and optional on
 * update, and its length is counted in bytes, untrimmed.
 */
#include "validator/product_variant_validator.hpp"

#include "constants/error_codes.hpp"

namespace pos::validator {

using constants::kCodeMalformed;
using constants::kCodeMissingInput;

// Price modifier and cost are not checked.
Check ProductVariantValidator::ValidateCreateProductVariantRequest(
    const contract::CreateProductVariantRequest& req) const {
    // A nil id counts as missing; whether the product exists is not tested here.
    if (req.product_id.IsNil()) return Invalid("product_id is required", kCodeMissingInput, "product_id");
    if (IsBlank(req.name)) return Invalid("name is required", kCodeMissingInput, "name");
    if (req.name.size() > 255)
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    return std::nullopt;
}

Check ProductVariantValidator::ValidateUpdateProductVariantRequest(
    const contract::UpdateProductVariantRequest& req) const {
    // cost alone does not count as an update
    if (!req.name && !req.price_modifier && !req.metadata)
        return Invalid("at least one field must be provided for update", kCodeMissingInput);
    // Blank is malformed here, not missing, since the name may be left out.
    if (req.name && IsBlank(*req.name)) return Invalid("name cannot be empty", kCodeMalformed, "name");
    if (req.name && req.name->size() > 255)
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    return std::nullopt;
}

}  // namespace pos::validator
