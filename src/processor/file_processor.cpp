/*
 * Carries an uploaded file from form part to stored object plus database record, and reads and
 * edits those records. An upload runs in a fixed order: validate, find a free key, claim it with a
 * record, write the object, mark the upload finished. When the write fails, the key is abandoned,
 * and SweepOrphans later leases it, deletes whatever object appeared and frees the key once it has
 * expired. Both paths share their upload state through files_, while lookups, edits and lists
 * build a Scoped repository from db_ and the caller's context for each call.
 */
#include "processor/file_processor.hpp"

#include <algorithm>
#include <chrono>

#include "repository/scoped.hpp"

namespace pos::processor {
namespace {

// Another upload may take the same fresh key at the same nanosecond; a few tries settle it.
constexpr int kClaimAttempts = 5;

using entities::File;
using Files = repository::Scoped<File>;

// Wall-clock time, because the value ends up in keys that outlive the process; a steady clock may
// start again after a reboot. The clock may tick more coarsely than a nanosecond, so two calls can
// return the same number.
int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Names that differ only in spaces meet in one key: "my menu.png" and "mymenu.png" both end in
// "_mymenu.png". UploadFile relies on its key search and on Claim to part them.
std::string GenerateFileName(const Uuid& organization_id, std::string_view name) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (char c : name)
        if (c != ' ') cleaned.push_back(c);
    return fmt::format("/public/{}_{}", organization_id.String(), cleaned);
}

// "/public/x_menu.png" with 17 becomes "/public/x_menu_17.png". Stamps add up: applying 18 to that
// result gives "/public/x_menu_17_18.png".
std::string WithTimestamp(std::string_view key, int64_t nanoseconds) {
    auto slash = key.rfind('/');
    size_t element = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = key.rfind('.');
    std::string_view rest = key, ext;
    // A dot before the last slash belongs to a directory, so "/a.b/c" has no extension and becomes
    // "/a.b/c_17". Only the last dot counts: "a.tar.gz" becomes "a.tar_17.gz".
    if (dot != std::string_view::npos && dot >= element) {
        rest = key.substr(0, dot);
        ext = key.substr(dot);
    }
    return fmt::format("{}_{}{}", rest, nanoseconds, ext);
}

// Changes `file` in place on a collision, so callers must use file.file_name afterwards, not the
// key they started from. It dereferences storage_, which must have been checked for null before.
Status FileProcessor::Claim(entities::File& file) {
    for (int attempt = 1;; ++attempt) {
        auto ok = files_.CreateUploading(file);
        if (ok) return {};
        // An error other than a taken key is returned at once, since a new name would not help.
        // The fifth collision is returned as it is, so there are at most five inserts and four
        // renames.
        if (!ok.error().Is(db::kUniqueViolation) || attempt == kClaimAttempts) return ok;
        file.file_name = WithTimestamp(file.file_name, NowNanos());
        // The path and URL are derived from the key and must move with it, or the record would
        // point at the other upload's object.
        file.upload_path = file.file_name;
        file.file_url = storage_->GetPublicURL(file.file_name);
        // The next insert starts with a nil id, not with one left from the refused record.
        file.id = Uuid();
    }
}

Result<entities::File> FileProcessor::UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                                 const contract::UploadFileRequest& req,
                                                 const Uuid& organization_id, const Uuid& user_id) {
    if (organization_id.IsNil()) return Fail("organization ID is required");
    if (user_id.IsNil()) return Fail("user ID is required");
    if (!part) return Fail(errors::Invalid("file is required", "file_required", "file"));
    if (part->size == 0) return Fail(errors::Invalid("file cannot be empty", "file_empty", "file"));
    // A file of exactly the limit is accepted.
    if (part->size > entities::kMaxFileSize)
        return Fail(errors::Invalid("file size exceeds maximum limit of 10MB", "file_too_large", "file"));
    if (!entities::kFileTypes.Contains(req.file_type))
        return Fail(errors::Invalid(fmt::format("invalid file type: {}", req.file_type), "invalid_file_type",
                                    "file_type"));

    std::string key = GenerateFileName(organization_id, part->filename);
    // This search only makes a collision unlikely: the key can still be taken between the lookup
    // and the insert, which Claim handles. A failed lookup ends the upload, as it does not show
    // that the key is free.
    for (;;) {
        auto exists = files_.KeyInUse(key);
        if (!exists) return Fail(Error::Wrap("failed to check filename uniqueness", exists.error()));
        if (!*exists) break;
        key = WithTimestamp(key, NowNanos());
    }
    // The form reader kept every byte of a part within the limit.
    if (part->content.size() != part->size)
        return Fail(fmt::format("failed to read file content: {} of {} bytes read", part->content.size(),
                                part->size));
    // Checked before the record is built, because GetPublicURL and Claim need the client and no
    // key should be claimed for an upload that cannot start.
    if (!storage_)
        return Fail("failed to upload file to storage: the object store client was not created at start-up");

    entities::File file;
    file.organization_id = organization_id;
    file.user_id = user_id;
    file.file_name = key;
    file.upload_path = key;
    file.original_name = part->filename;
    file.file_url = storage_->GetPublicURL(key);
    file.file_size = static_cast<int64_t>(part->size);
    file.mime_type = part->content_type.empty() ? "application/octet-stream" : part->content_type;
    file.file_type = req.file_type;
    file.is_public = req.is_public.value_or(true);
    // The record claims the key before the object is written, so that two uploads of one name
    // never write one object; a failed write takes the claim back, and the sweep removes an object
    // the store may still write after the transfer was abandoned.
    if (auto ok = Claim(file); !ok) return Fail(Error::Wrap("failed to save file metadata", ok.error()));

    auto access = file.is_public ? ObjectAccess::PublicRead : ObjectAccess::Private;
    // With the default 8 s timeout and a request deadline 5 s away, the transfer must end after 3
    // s, leaving 2 s to abandon the claim; with 30 s left, the 8 s decide. kNoDeadline is kept out
    // of the subtraction.
    auto until = std::chrono::steady_clock::now() + options_.upload_timeout;
    if (ctx.deadline != kNoDeadline) until = std::min(until, ctx.deadline - kCleanupTime);
    // The key is read from the record because Claim may have renamed it.
    auto url = storage_->UploadFile(ctx, file.file_name, part->content, access, until);
    if (!url) {
        // A failed undo is only logged, so the caller still learns the store's error, which is the
        // cause.
        if (auto undone = files_.AbandonUpload(file.file_name); !undone)
            ctx.log.Errorf(&undone.error(), "FileProcessor::UploadFile -> record {} of a failed upload kept",
                           file.id.String());
        Error failed = Error::Wrap("failed to upload file to storage", url.error());
        // The store's fault, not the request's: worth a retry.
        if (url.error().Is(kStoreUnavailable)) failed = failed.As(ErrorKind::Unavailable, kStoreUnavailable);
        return Fail(failed);
    }
    // If this fails, the upload stays noted as under way, and a later sweep treats it as
    // unfinished.
    if (auto done = files_.FinishUpload(file.file_name); !done)
        return Fail(Error::Wrap("failed to save file metadata", done.error()));
    return file;
}

// Only a failed lease fails the call. Trouble with one key is logged and the loop moves on, so the
// result can be lower than the number of keys leased.
Result<int> FileProcessor::SweepOrphans(const Ctx& ctx, int limit) {
    auto due =
        files_.LeaseOrphans(limit, options_.sweep_every, options_.unfinished_after, options_.retention);
    if (!due) return Fail(Error::Wrap("failed to lease failed uploads", due.error()));
    int swept = 0;
    for (const auto& orphan : *due) {
        // The record goes before the object; if it cannot be removed, the object is left alone
        // too, so that no remaining record points at a deleted object.
        if (orphan.unfinished) {
            // Its request ended long ago without a word: the record goes the way of a failed one.
            if (auto ok = files_.AbandonUpload(orphan.file_name); !ok) {
                ctx.log.Errorf(&ok.error(), "FileProcessor::SweepOrphans -> {} kept", orphan.file_name);
                continue;
            }
        }
        if (storage_) {
            // The time limit is set anew for each key, so a slow delete does not use up the next
            // one's share.
            auto until = std::chrono::steady_clock::now() + options_.upload_timeout;
            if (auto ok = storage_->DeleteObject(ctx, orphan.file_name, until); !ok) {
                ctx.log.Errorf(&ok.error(), "FileProcessor::SweepOrphans -> object {} kept",
                               orphan.file_name);
                continue;  // the next lease tries again
            }
        }
        // Until it expires, a key stays taken and is swept again, because a late write could still
        // create its object. A key whose release fails is logged but still counted.
        if (orphan.expired)
            if (auto ok = files_.DropOrphan(orphan.file_name); !ok)
                ctx.log.Errorf(&ok.error(), "FileProcessor::SweepOrphans -> key {} kept", orphan.file_name);
        ++swept;
    }
    return swept;
}

Result<File> FileProcessor::GetFileByID(const Ctx& ctx, const Uuid& id) {
    if (id.IsNil()) return Fail("invalid file ID");
    auto file = Files(db_, ctx).Get(id);
    if (!file) {
        Error e = Error::Wrap("failed to get file", file.error());
        // Only a missing row becomes "file_not_found"; a database failure keeps its own kind, so
        // it is not mistaken for an absent file.
        return Fail(errors::IsRecordNotFound(file.error()) ? e.As(ErrorKind::NotFound, "file_not_found") : e);
    }
    return file;
}

Result<File> FileProcessor::UpdateFile(const Ctx& ctx, const Uuid& id,
                                       const contract::UpdateFileRequest& req) {
    if (id.IsNil()) return Fail("invalid file ID");
    // The scoped read comes first, so a file the caller cannot see fails here and nothing is
    // saved.
    auto file = GetFileByID(ctx, id);
    if (!file) return file;
    if (req.is_public) file->is_public = *req.is_public;
    // Replaced whole; an empty object clears it.
    if (req.metadata)
        file->metadata = req.metadata->empty() ? std::nullopt : std::optional<Json>(*req.metadata);
    if (auto ok = Files(db_, ctx).Save(*file); !ok)
        return Fail(Error::Wrap("failed to update file", ok.error()));
    return file;
}

namespace {

// All of them on one page: page 1, the limit their number, one page even when there are none.
contract::ListFilesResponse AllOf(std::vector<File> files) {
    // Counted before the move below, which leaves the vector without its rows.
    const auto n = static_cast<int64_t>(files.size());
    return {std::move(files), n, 1, n};
}

}  // namespace

Result<contract::ListFilesResponse> FileProcessor::GetFilesOfOrganization(const Ctx& ctx) {
    if (ctx.caller.OrganizationID.IsNil()) return Fail("invalid organization ID");
    Files files(db_, ctx);
    // Where() is given no condition here; the limit to the organization comes from building the
    // repository with ctx.
    auto rows = files.Find(files.Where());
    if (!rows) return Fail(Error::Wrap("failed to get files by organization", rows.error()));
    return AllOf(std::move(*rows));
}

Result<contract::ListFilesResponse> FileProcessor::GetFilesOfUser(const Ctx& ctx) {
    const Uuid& user_id = ctx.caller.UserID;
    if (user_id.IsNil()) return Fail("invalid user ID");
    Files files(db_, ctx);
    auto rows = files.Find(files.Where().Eq("user_id", db::P(user_id)));
    if (!rows) return Fail(Error::Wrap("failed to get files by user", rows.error()));
    return AllOf(std::move(*rows));
}

}  // namespace pos::processor
