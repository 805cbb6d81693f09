#include "handler/file_handler.hpp"

#include "client/s3_file_client.hpp"
#include "handler/answer.hpp"
#include "http/multipart.hpp"
#include "processor/file_storage.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "FileHandler";

// The operations' log lines and answer words (answer_transformer.cpp).
constexpr Op FileOp(std::string_view method, std::string_view failure, std::string_view fail_message,
                    std::string_view success, std::string_view done_message, int status = 200) {
    return Op{kHandler, method, Family::Transformer, {},          {}, failure,
              success,  status, done_message,        fail_message};
}
constexpr Op kUpload = FileOp("UploadFile", "failed to upload file", "Failed to upload file", "file uploaded",
                              "File uploaded successfully", 201);
constexpr Op kGet = FileOp("GetFileByID", "failed to get file", "Failed to get file", "file retrieved",
                           "File retrieved successfully");
constexpr Op kUpdate = FileOp("UpdateFile", "failed to update file", "Failed to update file", "file updated",
                              "File updated successfully");
constexpr Op kOfOrganization =
    FileOp("GetFilesByOrganization", "failed to get files by organization",
           "Failed to get files by organization", "files retrieved", "Files retrieved successfully");
constexpr Op kOfUser = FileOp("GetFilesByUser", "failed to get files by user", "Failed to get files by user",
                              "files retrieved", "Files retrieved successfully");

// The form around the file is small: its fields share what is left beside the file.
http::multipart::Limits FormLimits() {
    // A file of exactly kMaxFileSize leaves 64 * 1024 = 65536 bytes for the other kept parts
    // together. One field may use all of that, but then nothing is left for the rest.
    http::multipart::Limits limits;
    limits.max_file_bytes = entities::kMaxFileSize;
    limits.max_kept_bytes = entities::kMaxFileSize + 64 * 1024;
    limits.max_field_bytes = 64 * 1024;
    return limits;
}

// Explains a failed Uuid::Parse from the length alone: 10 characters give "invalid UUID length:
// 10", while a listed length means the content was at fault.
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

processor::FileOptions FileOptionsOf(const config::Config& config) {
    using std::chrono::milliseconds, std::chrono::seconds;
    processor::FileOptions o;
    // 0: no limit of the upload's own; the request's deadline still ends it in time.
    const int64_t upload_ms = config.s3.UploadTimeoutInMillisecond;
    o.upload_timeout = milliseconds(upload_ms > 0 ? upload_ms : int64_t{24} * 3600 * 1000);
    o.sweep_every = seconds(std::max<int64_t>(1, config.s3.OrphanSweepIntervalInSecond));
    o.retention = seconds(std::max<int64_t>(0, config.s3.OrphanRetentionInSecond));
    // Past its request's whole time, with room to spare: the request is certainly over.
    const auto request = milliseconds(std::max<int64_t>(0, config.server.RequestTimeoutInMillisecond));
    o.unfinished_after = std::chrono::duration_cast<seconds>(
        request + milliseconds(std::max<int64_t>(0, upload_ms)) + std::chrono::minutes(5));
    return o;
}

// The id in the path, or nullopt after answering with what is wrong with it.
std::optional<Uuid> PathID(Answer& a) {
    auto text = a.http().Param("id");
    auto id = Uuid::Parse(text);
    if (!id) a.Fail(errors::Invalid(UuidError(text), check_code::kIdentifier, "id"), "invalid file ID");
    return id;
}

}  // namespace

void FileHandler::Mount(app::Wire& w) {
    auto& repo = w.Own<repository::FileRepository>(w.db);
    // Null when the configuration gives no usable endpoint: uploads then fail, the rest works.
    auto& store = w.Own<std::unique_ptr<client::S3FileClient>>(client::NewFileClient(w.config.s3));
    auto& files = w.Own<processor::FileProcessor>(w.db, repo, store.get(), FileOptionsOf(w.config));
    w.Share(files);  // the app's orphan sweep runs it
    auto* h = &w.Own<FileHandler>(files);
    const auto upload_limit = static_cast<size_t>(w.config.server.UploadBodyLimitInByte);
    w.Routes([h, upload_limit](http::Routes& r) {
        using http::Op;
        auto files = r.authed.Group("/files", {r.admin_or_manager});
        files.POST("/upload", Op(h, &FileHandler::UploadFile));
        // The one route whose body is larger than the server's default: a file and its form.
        r.engine.AllowBody("POST", "/api/v1/files/upload", upload_limit);
        files.GET("/organization", Op(h, &FileHandler::GetFilesByOrganization));
        files.GET("/user", Op(h, &FileHandler::GetFilesByUser));
        files.GET("/:id", Op(h, &FileHandler::GetFileByID));
        files.PUT("/:id", Op(h, &FileHandler::UpdateFile));
    });
}

void FileHandler::UploadFile(http::Context& c) {
    Answer a(c, kUpload);
    std::string reason;
    auto form = http::multipart::ParseForm(c.Header("Content-Type"), c.request.body, reason, FormLimits());
    const http::multipart::Part* file = form ? form->File("file") : nullptr;
    if (form && !file) reason = "http: no such file";
    if (!file)
        return a.Fail(errors::Invalid(reason, check_code::kMissing, "file"), "failed to get file from form");

    contract::UploadFileRequest req;
    if (auto type = form->Value("file_type"); type && !type->empty()) req.file_type = std::string(*type);
    if (auto is_public = form->Value("is_public"))
        if (auto v = util::ParseBool(*is_public)) req.is_public = *v;
    if (auto ok = validator_.Validate(req); !ok)
        return a.Fail(ok.error().As(ErrorKind::Invalid, check_code::kRule), "validation failed");

    contract::FilePart part;
    part.filename = http::multipart::BaseName(*file->filename);
    part.content_type = file->content_type;
    part.size = file->size;
    part.content = file->Data();
    if (auto unfit = PartUnfit(part))
        return a.Fail(errors::Invalid(*unfit, check_code::kRule), "validation failed");
    const Ctx& ctx = a.ctx();
    a(files_.UploadFile(ctx, &part, req, ctx.caller.OrganizationID, ctx.caller.UserID));
}

void FileHandler::GetFileByID(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(files_.GetFileByID(a.ctx(), *id));
}

void FileHandler::UpdateFile(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    auto req = binding::Bind<contract::UpdateFileRequest>(c.request.body);
    if (!req) return a.Fail(req.error().As(ErrorKind::Invalid, check_code::kBody), "invalid request body");
    if (auto ok = validator_.Validate(*req); !ok)
        return a.Fail(ok.error().As(ErrorKind::Invalid, check_code::kRule), "validation failed");
    a(files_.UpdateFile(a.ctx(), *id, *req));
}

void FileHandler::GetFilesByOrganization(http::Context& c) {
    Answer a(c, kOfOrganization);
    a(files_.GetFilesOfOrganization(a.ctx()));
}

void FileHandler::GetFilesByUser(http::Context& c) {
    Answer a(c, kOfUser);
    a(files_.GetFilesOfUser(a.ctx()));
}

}  // namespace pos::handler
