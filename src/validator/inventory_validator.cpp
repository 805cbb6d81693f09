/*
 * Checks inventory requests one field at a time and returns the first failure, or std::nullopt
 * when every test passes. Nil ids and a blank reason count as missing input, numbers out of range
 * as malformed. Current stock is not looked up, so whether an adjustment would take a quantity
 * below zero is not decided here.
 */
#include "validator/inventory_validator.hpp"

#include "constants/error_codes.hpp"

namespace pos::validator {

using constants::kCodeMalformed;
using constants::kCodeMissingInput;

Check InventoryValidator::ValidateCreateInventoryRequest(const contract::CreateInventoryRequest& req) const {
    // A default-constructed Uuid is nil, and so is the result of ParseOrNil for unreadable text;
    // an id obtained that way is reported as missing, not as malformed.
    if (req.outlet_id.IsNil()) return Invalid("outlet_id is required", kCodeMissingInput, "outlet_id");
    if (req.product_id.IsNil()) return Invalid("product_id is required", kCodeMissingInput, "product_id");
    // Zero is accepted, both here and for the reorder level.
    if (req.quantity < 0) return Invalid("quantity must be non-negative", kCodeMalformed, "quantity");
    if (req.reorder_level < 0)
        return Invalid("reorder_level must be non-negative", kCodeMalformed, "reorder_level");
    return std::nullopt;
}

Check InventoryValidator::ValidateUpdateInventoryRequest(const contract::UpdateInventoryRequest& req) const {
    // Presence counts, so a quantity of 0 is an update in itself.
    if (!req.quantity && !req.reorder_level)
        return Invalid("at least one field must be provided for update", kCodeMissingInput);
    if (req.quantity && *req.quantity < 0)
        return Invalid("quantity must be non-negative", kCodeMalformed, "quantity");
    if (req.reorder_level && *req.reorder_level < 0)
        return Invalid("reorder_level must be non-negative", kCodeMalformed, "reorder_level");
    return std::nullopt;
}

Check InventoryValidator::ValidateListInventoryRequest(const contract::ListInventoryRequest& req) const {
    if (req.page < 1) return Invalid("page must be at least 1", kCodeMalformed, "page");
    if (req.limit < 1 || req.limit > 100)
        return Invalid("limit must be between 1 and 100", kCodeMalformed, "limit");
    return std::nullopt;
}

// delta 0 is refused before a missing reason.
Check InventoryValidator::ValidateAdjustInventoryRequest(const contract::AdjustInventoryRequest& req) const {
    if (req.product_id.IsNil()) return Invalid("product_id is required", kCodeMissingInput, "product_id");
    if (req.outlet_id.IsNil()) return Invalid("outlet_id is required", kCodeMissingInput, "outlet_id");
    // Negative deltas pass: -5 is accepted, and only 0 is refused.
    if (req.delta == 0) return Invalid("delta cannot be zero", kCodeMalformed, "delta");
    if (IsBlank(req.reason)) return Invalid("reason is required", kCodeMissingInput, "reason");
    // The size is in bytes and includes any spaces around the text.
    if (req.reason.size() > 255)
        return Invalid("reason must be between 1 and 255 characters", kCodeMalformed, "reason");
    return std::nullopt;
}

}  // namespace pos::validator
