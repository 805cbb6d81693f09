/*
 * Both overloads pass their request to ValidateGiven and return its Status unchanged, adding no
 * rules of their own.
 */
#include "validator/file_validator.hpp"

#include "validator/struct_rules.hpp"

namespace pos::validator {

Status FileValidatorImpl::Validate(const contract::UploadFileRequest& req) const {
    return ValidateGiven(req);
}

Status FileValidatorImpl::Validate(const contract::UpdateFileRequest& req) const {
    return ValidateGiven(req);
}

}  // namespace pos::validator
