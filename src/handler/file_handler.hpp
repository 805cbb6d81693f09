/*
 * Declares the file handler, which joins a service, a validator and a reply writer and keeps no
 * state of its own.
 */
#pragma once
#include "http/context.hpp"
#include "service/file_service.hpp"
#include "util/response_writer.hpp"
#include "validator/file_validator.hpp"

namespace pos::handler {

class FileHandler {
public:
    FileHandler(FileService& service, FileValidator& validator, const util::Transformer& transformer)
        : service_(service), validator_(validator), transformer_(transformer) {}

    void UploadFile(http::Context& c);
    void GetFileByID(http::Context& c);
    void UpdateFile(http::Context& c);
    void GetFilesByOrganization(http::Context& c);
    void GetFilesByUser(http::Context& c);

private:
    // All three are borrowed and must outlive the handler; the transformer is used read-only.
    FileService& service_;
    FileValidator& validator_;
    const util::Transformer& transformer_;
};

}  // namespace pos::handler
