/*
 * Both overloads hand the request to ValidateGiven and return its Status unchanged, adding no
 * check of their own.
 */
#include "validator/file_validator.hpp"

#include "validator/struct_rules.hpp"

namespace pos::validator {

Status FileValidator::Validate(const contract::UploadFileRequest& req) const { return ValidateGiven(req); }

Status FileValidator::Validate(const contract::UpdateFileRequest& req) const { return ValidateGiven(req); }

}  // namespace pos::validator
