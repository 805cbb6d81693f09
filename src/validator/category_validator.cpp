/*
 * Checks category requests one field at a time and returns the first failure, or std::nullopt when
 * the request passes. The requests are only read: nothing is trimmed, so spaces around a name
 * count towards its length. A blank name is missing input on create but malformed on update, where
 * the field may be left out. All three methods share one test for the business type.
 */
#include "validator/category_validator.hpp"

#include "constants/error_codes.hpp"

namespace pos::validator {

using constants::kCodeMalformed;
using constants::kCodeMissingInput;

namespace {
// restaurant, cafe, bar, fastfood or retail, exactly.
bool IsCategoryBusinessType(std::string_view value) {
    // Case and spaces matter: "Cafe" and "cafe " are both refused.
    return value == "restaurant" || value == "cafe" || value == "bar" || value == "fastfood" ||
           value == "retail";
}
}  // namespace

// Lengths are bytes of the UTF-8 text.
Check CategoryValidator::ValidateCreateCategoryRequest(const contract::CreateCategoryRequest& req) const {
    if (IsBlank(req.name)) return Invalid("name is required", kCodeMissingInput, "name");
    // 128 two-byte letters make 256 bytes and are refused, although the text has only 128
    // characters.
    if (req.name.size() > 255)
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    if (req.description && req.description->size() > 1000)
        return Invalid("description cannot exceed 1000 characters", kCodeMalformed, "description");
    // A blank business type passes as if it had not been given, and it stays in the request as it
    // was sent.
    if (req.business_type && !IsBlank(*req.business_type) && !IsCategoryBusinessType(*req.business_type))
        return Invalid("invalid business_type", kCodeMalformed, "business_type");
    return std::nullopt;
}

Check CategoryValidator::ValidateUpdateCategoryRequest(const contract::UpdateCategoryRequest& req) const {
    // Presence counts, not content: a request carrying only an empty description passes this test
    // and the ones below.
    if (!req.name && !req.description && !req.business_type && !req.metadata)
        return Invalid("at least one field must be provided for update", kCodeMissingInput);
    if (req.name && IsBlank(*req.name)) return Invalid("name cannot be empty", kCodeMalformed, "name");
    if (req.name && req.name->size() > 255)
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    if (req.description && req.description->size() > 1000)
        return Invalid("description cannot exceed 1000 characters", kCodeMalformed, "description");
    if (req.business_type && !IsBlank(*req.business_type) && !IsCategoryBusinessType(*req.business_type))
        return Invalid("invalid business_type", kCodeMalformed, "business_type");
    return std::nullopt;
}

Check CategoryValidator::ValidateListCategoriesRequest(const contract::ListCategoriesRequest& req) const {
    if (req.page < 1) return Invalid("page must be at least 1", kCodeMalformed, "page");
    if (req.limit < 1 || req.limit > 100)
        return Invalid("limit must be between 1 and 100", kCodeMalformed, "limit");
    // Only the empty string skips this check; a filter made of spaces is refused, as it matches
    // none of the types.
    if (!req.business_type.empty() && !IsCategoryBusinessType(req.business_type))
        return Invalid("invalid business_type", kCodeMalformed, "business_type");
    return std::nullopt;
}

}  // namespace pos::validator
