#pragma once
#include "contract/file_contract.hpp"
#include "util/error.hpp"

namespace pos::handler {

// The struct rules of the file contracts; the error lists each failing field.
class FileValidator {
public:
    virtual ~FileValidator() = default;
    virtual Status Validate(const contract::UploadFileRequest& req) const = 0;
    virtual Status Validate(const contract::UpdateFileRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

class FileValidatorImpl final : public handler::FileValidator {
public:
    FileValidatorImpl() = default;
    Status Validate(const contract::UploadFileRequest& req) const override;
    Status Validate(const contract::UpdateFileRequest& req) const override;
};

}  // namespace pos::validator
