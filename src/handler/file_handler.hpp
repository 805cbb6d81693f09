#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/file_processor.hpp"
#include "validator/file_validator.hpp"

namespace pos::handler {

class FileHandler {
public:
    explicit FileHandler(processor::FileProcessor& files) : files_(files) {}

    // Makes the slice (its processor also put on the Wire for the app's orphan sweep) and
    // declares its routes.
    static void Mount(app::Wire& w);

    void UploadFile(http::Context& c);
    void GetFileByID(http::Context& c);
    void UpdateFile(http::Context& c);
    void GetFilesByOrganization(http::Context& c);
    void GetFilesByUser(http::Context& c);

private:
    processor::FileProcessor& files_;
    validator::FileValidator validator_;
};

}  // namespace pos::handler
