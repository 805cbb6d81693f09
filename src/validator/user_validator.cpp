/*
 * Checks user requests before they are acted on and answers with the first problem found, or
 * nullopt when there is none. The checks in each method run in a fixed order, so a request with
 * several faults reports one of them, with its code and the JSON field. Absent or blank required
 * input gets kCodeMissingInput and a present but unacceptable value kCodeMalformed. Values are
 * read and never changed: blankness is judged on a trimmed copy, so surrounding spaces stay in the
 * request. The methods keep no state and can be called in any order.
 */
#include "validator/user_validator.hpp"

#include "constants/error_codes.hpp"
#include "validator/patterns.hpp"

namespace pos::validator {

using constants::kCodeMalformed;
using constants::kCodeMissingInput;

bool IsUserRole(std::string_view role) { return entities::kUserRoles.Contains(role); }

// Blankness is tested before format, so a missing e-mail is reported as missing and not as badly
// formed.
Check UserValidator::ValidateCreateUserRequest(const contract::CreateUserRequest* req) const {
    if (!req) return Invalid("request body is required", kCodeMissingInput);
    if (req->organization_id.IsNil())
        return Invalid("organization_id is required", kCodeMissingInput, "organization_id");
    if (IsBlank(req->email)) return Invalid("email is required", kCodeMissingInput, "email");
    if (!isValidEmail(req->email)) return Invalid("email format is invalid", kCodeMalformed, "email");
    if (IsBlank(req->password)) return Invalid("password is required", kCodeMissingInput, "password");
    if (req->password.size() < 6)
        return Invalid("password must be at least 6 characters", kCodeMalformed, "password");
    if (IsBlank(req->role)) return Invalid("role is required", kCodeMissingInput, "role");
    if (!IsUserRole(req->role)) return Invalid("invalid user role", kCodeMalformed, "role");
    return std::nullopt;
}

Check UserValidator::ValidateUpdateUserRequest(const contract::UpdateUserRequest* req) const {
    if (!req) return Invalid("request body is required", kCodeMissingInput);
    // Any one present field is enough, even one whose value is false or empty, since presence
    // alone is tested. Name, outlet_id, is_active and permissions get no further check here.
    if (!req->name && !req->email && !req->role && !req->outlet_id && !req->is_active && !req->permissions)
        return Invalid("at least one field must be provided for update", kCodeMissingInput);
    // An absent field means no change. One that is given but blank is malformed, not missing,
    // because the caller did send it.
    if (req->email) {
        if (IsBlank(*req->email)) return Invalid("email cannot be empty", kCodeMalformed, "email");
        if (!isValidEmail(*req->email)) return Invalid("email format is invalid", kCodeMalformed, "email");
    }
    if (req->role) {
        if (IsBlank(*req->role)) return Invalid("role cannot be empty", kCodeMalformed, "role");
        if (!IsUserRole(*req->role)) return Invalid("invalid user role", kCodeMalformed, "role");
    }
    return std::nullopt;
}

Check UserValidator::ValidateListUsersRequest(const contract::ListUsersRequest& req) const {
    if (req.page < 1) return Invalid("page must be greater than 0", kCodeMalformed, "page");
    if (req.limit < 1) return Invalid("limit must be greater than 0", kCodeMalformed, "limit");
    if (req.limit > 100) return Invalid("limit cannot exceed 100", kCodeMalformed, "limit");
    // Limits of 1 to 100 pass. An absent role means no filter, while an empty one is still looked
    // up as a role.
    if (req.role && !IsUserRole(*req.role))
        return Invalid("invalid user role filter", kCodeMalformed, "role");
    return std::nullopt;
}

Check UserValidator::ValidateChangePasswordRequest(const contract::ChangePasswordRequest* req) const {
    if (!req) return Invalid("request body is required", kCodeMissingInput);
    if (IsBlank(req->current_password))
        return Invalid("current_password is required", kCodeMissingInput, "current_password");
    if (IsBlank(req->new_password))
        return Invalid("new_password is required", kCodeMissingInput, "new_password");
    if (req->new_password.size() < 8)
        return Invalid("new_password must be at least 8 characters", kCodeMalformed, "new_password");
    if (req->new_password == req->current_password)
        return Invalid("new password must be different from current password", kCodeMalformed,
                       "new_password");
    return std::nullopt;
}

Check UserValidator::ValidateUserID(const Uuid& id) const {
    // The field reported is "id", although the message says user_id.
    if (id.IsNil()) return Invalid("user_id is required", kCodeMissingInput, "id");
    return std::nullopt;
}

}  // namespace pos::validator
