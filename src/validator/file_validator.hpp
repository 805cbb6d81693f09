#pragma once
#include "contract/file_contract.hpp"
#include "util/error.hpp"

namespace pos::validator {

// The struct rules of the file contracts; the error lists each failing field.
class FileValidator {
public:
    Status Validate(const contract::UploadFileRequest& req) const;
    Status Validate(const contract::UpdateFileRequest& req) const;
};

}  // namespace pos::validator
