/*
 * Checks product requests one field at a time and returns the first failure, or std::nullopt when
 * the request passes. The requests are only read, text is measured in bytes without trimming, and
 * no check compares the request with stored products. Create and update each spell out their own
 * limits, so a changed limit has to be changed in both.
 */
#include "validator/product_validator.hpp"

#include "constants/error_codes.hpp"

namespace pos::validator {

using constants::kCodeMalformed;
using constants::kCodeMissingInput;

// Variants, business type, initial stock and reorder level are not checked here.
Check ProductValidator::ValidateCreateProductRequest(const contract::CreateProductRequest& req) const {
    // A default-constructed Uuid is nil, so an id that was never set is caught here.
    if (req.category_id.IsNil()) return Invalid("category_id is required", kCodeMissingInput, "category_id");
    if (IsBlank(req.name)) return Invalid("name is required", kCodeMissingInput, "name");
    if (req.name.size() > 255)
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    // Zero is a valid price. Price and cost are never compared, so a price below cost passes.
    if (req.price < 0) return Invalid("price must be non-negative", kCodeMalformed, "price");
    if (req.cost && *req.cost < 0) return Invalid("cost must be non-negative", kCodeMalformed, "cost");
    // Only the upper bound is tested: an empty sku passes.
    if (req.sku && req.sku->size() > 100)
        return Invalid("sku cannot exceed 100 characters", kCodeMalformed, "sku");
    if (req.description && req.description->size() > 1000)
        return Invalid("description cannot exceed 1000 characters", kCodeMalformed, "description");
    return std::nullopt;
}

Check ProductValidator::ValidateUpdateProductRequest(const contract::UpdateProductRequest& req) const {
    // image and reorder_level alone do not count as an update
    if (!req.category_id && !req.sku && !req.name && !req.description && !req.price && !req.cost &&
        !req.business_type && !req.metadata && !req.is_active)
        return Invalid("at least one field must be provided for update", kCodeMissingInput);
    // A blank name is malformed here but missing on create, because an update may leave the name
    // out.
    if (req.name && IsBlank(*req.name)) return Invalid("name cannot be empty", kCodeMalformed, "name");
    if (req.name && req.name->size() > 255)
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    // Fields are tested only when present, so an update with just a price is judged on the price
    // alone.
    if (req.price && *req.price < 0) return Invalid("price must be non-negative", kCodeMalformed, "price");
    if (req.cost && *req.cost < 0) return Invalid("cost must be non-negative", kCodeMalformed, "cost");
    if (req.sku && req.sku->size() > 100)
        return Invalid("sku cannot exceed 100 characters", kCodeMalformed, "sku");
    if (req.description && req.description->size() > 1000)
        return Invalid("description cannot exceed 1000 characters", kCodeMalformed, "description");
    return std::nullopt;
}

Check ProductValidator::ValidateListProductsRequest(const contract::ListProductsRequest& req) const {
    if (req.page < 1) return Invalid("page must be at least 1", kCodeMalformed, "page");
    if (req.limit < 1 || req.limit > 100)
        return Invalid("limit must be between 1 and 100", kCodeMalformed, "limit");
    // Each price bound is optional and is tested on its own first, so a range may be open at
    // either end.
    if (req.min_price && *req.min_price < 0)
        return Invalid("min_price must be non-negative", kCodeMalformed, "min_price");
    if (req.max_price && *req.max_price < 0)
        return Invalid("max_price must be non-negative", kCodeMalformed, "max_price");
    // Equal bounds are allowed: 500 to 500 passes, while 600 to 500 is refused and reported
    // against min_price.
    if (req.min_price && req.max_price && *req.min_price > *req.max_price)
        return Invalid("min_price cannot be greater than max_price", kCodeMalformed, "min_price");
    return std::nullopt;
}

}  // namespace pos::validator
