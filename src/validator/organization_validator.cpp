/*
 * Checks requests that create, update or list organizations; a create request also carries the
 * admin and the outlet. The tests run in a fixed order and stop at the first failure, so a client
 * with several bad fields learns of them one at a time. Nothing is trimmed or changed: required
 * text is first refused when blank, then measured or matched exactly as sent.
 */
#include "validator/organization_validator.hpp"

#include "constants/error_codes.hpp"
#include "entities/tenant.hpp"
#include "validator/patterns.hpp"

namespace pos::validator {

using constants::kCodeMalformed;
using constants::kCodeMissingInput;

namespace {
// Lengths here count bytes.
bool LengthBetween(std::string_view s, size_t min, size_t max) { return s.size() >= min && s.size() <= max; }
}  // namespace

Check OrganizationValidator::ValidateCreateOrganizationRequest(
    const contract::CreateOrganizationRequest* req) const {
    // A null pointer stands for a request without a body. This test must stay ahead of the next
    // line, which dereferences the pointer.
    if (!req) return Invalid("request body is required", kCodeMissingInput);
    const auto& r = *req;
    if (IsBlank(r.organization_name))
        return Invalid("organization_name is required", kCodeMissingInput, "organization_name");
    // An empty name has already been refused as blank, so in practice only the upper bound can
    // fail here.
    if (!LengthBetween(r.organization_name, 1, 255))
        return Invalid("organization_name must be between 1 and 255 characters", kCodeMalformed,
                       "organization_name");
    // The e-mail is optional, and a blank one passes as if absent. Any other value must match the
    // whole pattern, so a valid address with a leading space is refused.
    if (r.organization_email && !IsBlank(*r.organization_email) && !isValidEmail(*r.organization_email))
        return Invalid("organization_email format is invalid", kCodeMalformed, "organization_email");
    // The pattern takes an optional plus, then 2 to 15 digits that do not start with 0: "+12"
    // passes, while "012" and "12-34" fail.
    if (r.organization_phone_number && !IsBlank(*r.organization_phone_number) &&
        !isValidPhone(*r.organization_phone_number))
        return Invalid("organization_phone_number format is invalid", kCodeMalformed,
                       "organization_phone_number");
    if (IsBlank(r.plan_type)) return Invalid("plan_type is required", kCodeMissingInput, "plan_type");
    if (!entities::IsPlanType(r.plan_type)) return Invalid("invalid plan_type", kCodeMalformed, "plan_type");
    if (IsBlank(r.admin_name)) return Invalid("admin_name is required", kCodeMissingInput, "admin_name");
    if (!LengthBetween(r.admin_name, 1, 255))
        return Invalid("admin_name must be between 1 and 255 characters", kCodeMalformed, "admin_name");
    if (IsBlank(r.admin_email)) return Invalid("admin_email is required", kCodeMissingInput, "admin_email");
    if (!isValidEmail(r.admin_email))
        return Invalid("admin_email format is invalid", kCodeMalformed, "admin_email");
    if (IsBlank(r.admin_password))
        return Invalid("admin_password is required", kCodeMissingInput, "admin_password");
    // Bytes are counted, so three two-byte letters reach the minimum of 6. There is no upper limit
    // here.
    if (r.admin_password.size() < 6)
        return Invalid("admin_password must be at least 6 characters", kCodeMalformed, "admin_password");
    if (IsBlank(r.outlet_name)) return Invalid("outlet_name is required", kCodeMissingInput, "outlet_name");
    if (!LengthBetween(r.outlet_name, 1, 255))
        return Invalid("outlet_name must be between 1 and 255 characters", kCodeMalformed, "outlet_name");
    if (IsBlank(r.outlet_currency))
        return Invalid("outlet_currency is required", kCodeMissingInput, "outlet_currency");
    // Only the length is tested, not letters or case: "usd" and "123" both pass.
    if (r.outlet_currency.size() != 3)
        return Invalid("outlet_currency must be exactly 3 characters", kCodeMalformed, "outlet_currency");
    return std::nullopt;
}

Check OrganizationValidator::ValidateUpdateOrganizationRequest(
    const contract::UpdateOrganizationRequest* req) const {
    if (!req) return Invalid("request body is required", kCodeMissingInput);
    const auto& r = *req;
    // No field is named in this failure, as it concerns the request as a whole.
    if (!r.name && !r.email && !r.phone_number && !r.plan_type)
        return Invalid("at least one field must be provided for update", kCodeMissingInput);
    if (r.name) {
        // Blank values are malformed here, not missing as on create, because an update may leave
        // the field out.
        if (IsBlank(*r.name)) return Invalid("name cannot be empty", kCodeMalformed, "name");
        if (!LengthBetween(*r.name, 1, 255))
            return Invalid("name must be between 1 and 255 characters", kCodeMalformed, "name");
    }
    if (r.email) {
        // Stricter than organization_email on create, where a blank value passes.
        if (IsBlank(*r.email)) return Invalid("email cannot be empty", kCodeMalformed, "email");
        if (!isValidEmail(*r.email)) return Invalid("email format is invalid", kCodeMalformed, "email");
    }
    // A blank phone number passes, unlike a blank name, e-mail or plan type in the same request.
    if (r.phone_number && !IsBlank(*r.phone_number) && !isValidPhone(*r.phone_number))
        return Invalid("phone_number format is invalid", kCodeMalformed, "phone_number");
    if (r.plan_type) {
        if (IsBlank(*r.plan_type)) return Invalid("plan_type cannot be empty", kCodeMalformed, "plan_type");
        if (!entities::IsPlanType(*r.plan_type))
            return Invalid("invalid plan_type", kCodeMalformed, "plan_type");
    }
    return std::nullopt;
}

Check OrganizationValidator::ValidateListOrganizationsRequest(
    const contract::ListOrganizationsRequest& req) const {
    if (req.page < 1) return Invalid("page must be at least 1", kCodeMalformed, "page");
    if (req.limit < 1 || req.limit > 100)
        return Invalid("limit must be between 1 and 100", kCodeMalformed, "limit");
    // An empty plan type skips the check; anything else, spaces included, has to be a known plan
    // type.
    if (!req.plan_type.empty() && !entities::IsPlanType(req.plan_type))
        return Invalid("invalid plan_type", kCodeMalformed, "plan_type");
    return std::nullopt;
}

}  // namespace pos::validator
