/*
 * Checks outlet list and update requests, returning the first failure or std::nullopt, and defines
 * a business type test that other code can call too. Each update test is skipped when its field is
 * absent, so an update without any fields passes.
 */
#include "validator/outlet_validator.hpp"

#include "constants/error_codes.hpp"
#include "util/binding.hpp"

namespace pos::validator {

using constants::kCodeMalformed;

bool IsBusinessType(std::string_view type) {
    // The match is exact and case-sensitive, and the empty string is not a member.
    return type == "restaurant" || type == "cafe" || type == "bar" || type == "fastfood" || type == "retail";
}

Check OutletValidator::ValidateListOutletsRequest(const contract::ListOutletsRequest& req) const {
    if (req.page <= 0) return Invalid("page must be greater than 0", kCodeMalformed, "page");
    if (req.limit <= 0) return Invalid("limit must be greater than 0", kCodeMalformed, "limit");
    if (req.limit > 100) return Invalid("limit cannot exceed 100", kCodeMalformed, "limit");
    // Only an absent filter skips this test; one that is present but empty is refused.
    if (req.business_type && !IsBusinessType(*req.business_type))
        return Invalid("invalid business type", kCodeMalformed, "business_type");
    return std::nullopt;
}

// Lengths here count characters, as the struct rules do; nothing is trimmed.
Check OutletValidator::ValidateUpdateOutletRequest(const contract::UpdateOutletRequest& req) const {
    using binding::rules::CharCount;
    // Just the empty string is too short: a name made of spaces passes, since its characters are
    // counted like any others.
    if (req.name && (req.name->empty() || CharCount(*req.name) > 255))
        return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    if (req.address && (req.address->empty() || CharCount(*req.address) > 500))
        return Invalid("address must be between 1 and 500 characters", kCodeMalformed, "address");
    if (req.phone_number && !binding::rules::IsE164(*req.phone_number))
        return Invalid("invalid phone number format", kCodeMalformed, "phone_number");
    // The rate is a fraction with both ends allowed: 0.2 passes and 20 is refused.
    if (req.tax_rate && (*req.tax_rate < 0 || *req.tax_rate > 1))
        return Invalid("tax rate must be between 0 and 1", kCodeMalformed, "tax_rate");
    return std::nullopt;
}

}  // namespace pos::validator
