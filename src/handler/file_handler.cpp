#include "handler/file_handler.hpp"

#include "handler/reply.hpp"
#include "http/multipart.hpp"
#include "processor/file_storage.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "FileHandler";
// The store's outages are answered as the database's are, naming the store.
constexpr std::string_view kCodeStoreUnavailable = "503";

// The form around the file is small: its fields share what is left beside the file.
http::multipart::Limits FormLimits() {
    http::multipart::Limits limits;
    limits.max_file_bytes = entities::kMaxFileSize;
    limits.max_kept_bytes = entities::kMaxFileSize + 64 * 1024;
    limits.max_field_bytes = 64 * 1024;
    return limits;
}

std::string UuidError(std::string_view text) {
    switch (text.size()) {
        case 32:
        case 36:
        case 38:
        case 45:
            return "invalid UUID format";
        default:
            return fmt::format("invalid UUID length: {}", text.size());
    }
}

}  // namespace

void FileHandler::UploadFile(http::Context& c) {
    Reply r(c, kHandler, "UploadFile");
    std::string reason;
    auto form = http::multipart::ParseForm(c.Header("Content-Type"), c.request.body, reason, FormLimits());
    const http::multipart::Part* file = form ? form->File("file") : nullptr;
    if (form && !file) reason = "http: no such file";
    if (!file) {
        Error err(reason);
        r.LogError(&err, "failed to get file from form");
        return transformer_.Error(c, 400, "File is required", &err);
    }

    contract::UploadFileRequest req;
    if (auto type = form->Value("file_type"); type && !type->empty()) req.file_type = std::string(*type);
    if (auto is_public = form->Value("is_public"))
        if (auto v = util::ParseBool(*is_public)) req.is_public = *v;
    if (auto ok = validator_.Validate(req); !ok) {
        r.LogError(&ok.error(), "validation failed");
        return transformer_.Error(c, 400, "Validation failed", &ok.error());
    }

    contract::FilePart part;
    part.filename = http::multipart::BaseName(*file->filename);
    part.content_type = file->content_type;
    part.size = file->size;
    part.content = file->Data();
    const Ctx& ctx = r.ctx();
    auto stored = service_.UploadFile(ctx, &part, req, ctx.caller.OrganizationID, ctx.caller.UserID);
    if (!stored) {
        r.LogError(&stored.error(), "failed to upload file");
        if (stored.error().Is(processor::kStoreUnavailable)) {
            // Like the database's outages: the store's fault, worth a retry, and named as such.
            c.SetHeader("Retry-After", "1");
            return c.Write(
                503, util::FailureBody(kCodeStoreUnavailable, "object_store", "object store unavailable"));
        }
        return transformer_.Error(c, 500, "Failed to upload file", &stored.error());
    }
    r.LogInfo("file uploaded");
    transformer_.Success(c, 201, "File uploaded successfully", json::RawOf(*stored));
}

void FileHandler::GetFileByID(http::Context& c) {
    Reply r(c, kHandler, "GetFileByID");
    auto text = c.Param("id");
    auto id = Uuid::Parse(text);
    if (!id) {
        Error err(UuidError(text));
        r.LogError(&err, "invalid file ID");
        return transformer_.Error(c, 400, "Invalid file ID", &err);
    }
    auto file = service_.GetFileByID(r.ctx(), *id);
    if (!file) {
        r.LogError(&file.error(), "failed to get file");
        return transformer_.Error(c, 500, "Failed to get file", &file.error());
    }
    r.LogInfo("file retrieved");
    transformer_.Success(c, 200, "File retrieved successfully", json::RawOf(*file));
}

void FileHandler::UpdateFile(http::Context& c) {
    Reply r(c, kHandler, "UpdateFile");
    auto text = c.Param("id");
    auto id = Uuid::Parse(text);
    if (!id) {
        Error err(UuidError(text));
        r.LogError(&err, "invalid file ID");
        return transformer_.Error(c, 400, "Invalid file ID", &err);
    }
    auto req = binding::Bind<contract::UpdateFileRequest>(c.request.body);
    if (!req) {
        r.LogError(&req.error(), "invalid request body");
        return transformer_.Error(c, 400, "Invalid request body", &req.error());
    }
    if (auto ok = validator_.Validate(*req); !ok) {
        r.LogError(&ok.error(), "validation failed");
        return transformer_.Error(c, 400, "Validation failed", &ok.error());
    }
    auto file = service_.UpdateFile(r.ctx(), *id, &*req);
    if (!file) {
        r.LogError(&file.error(), "failed to update file");
        return transformer_.Error(c, 500, "Failed to update file", &file.error());
    }
    r.LogInfo("file updated");
    transformer_.Success(c, 200, "File updated successfully", json::RawOf(*file));
}

void FileHandler::GetFilesByOrganization(http::Context& c) {
    Reply r(c, kHandler, "GetFilesByOrganization");
    auto files = service_.GetFileByOrganizationID(r.ctx(), r.ctx().caller.OrganizationID);
    if (!files) {
        r.LogError(&files.error(), "failed to get files by organization");
        return transformer_.Error(c, 500, "Failed to get files by organization", &files.error());
    }
    r.LogInfo("files retrieved");
    transformer_.Success(c, 200, "Files retrieved successfully", json::RawOf(*files));
}

void FileHandler::GetFilesByUser(http::Context& c) {
    Reply r(c, kHandler, "GetFilesByUser");
    auto files = service_.GetFileByUserID(r.ctx(), r.ctx().caller.UserID);
    if (!files) {
        r.LogError(&files.error(), "failed to get files by user");
        return transformer_.Error(c, 500, "Failed to get files by user", &files.error());
    }
    r.LogInfo("files retrieved");
    transformer_.Success(c, 200, "Files retrieved successfully", json::RawOf(*files));
}

}  // namespace pos::handler
