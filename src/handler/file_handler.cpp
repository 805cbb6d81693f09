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

// Whether the bytes are UTF-8 text the database can store (no NUL, no malformed sequence).
bool IsStorableText(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// The name and type the client gave, as the record's columns can hold them. The object key is
// "/public/<organization>_<name>", and a name in use gets "_<nanoseconds>" once: the name may
// take what the key's column leaves beside both.
std::optional<std::string> PartUnfit(const contract::FilePart& part) {
    constexpr size_t kKeyRoom = binding::ColumnChars<entities::File>("file_name") - 45 - 20;
    constexpr size_t kTypeRoom = binding::ColumnChars<entities::File>("mime_type");
    if (!IsStorableText(part.filename)) return "filename: not valid UTF-8 text";
    if (binding::detail::LongerThan(part.filename, kKeyRoom))
        return fmt::format("filename: at most {} characters", kKeyRoom);
    if (!IsStorableText(part.content_type)) return "content type: not valid UTF-8 text";
    if (binding::detail::LongerThan(part.content_type, kTypeRoom))
        return fmt::format("content type: at most {} characters", kTypeRoom);
    return std::nullopt;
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
    if (auto unfit = PartUnfit(part)) {
        Error err(std::move(*unfit));
        r.LogError(&err, "validation failed");
        return transformer_.Error(c, 400, "Validation failed", &err);
    }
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
