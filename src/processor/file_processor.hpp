#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "client/s3_file_client.hpp"
#include "contract/file_contract.hpp"
#include "db/pool.hpp"
#include "processor/file_storage.hpp"
#include "repository/file_repository.hpp"
#include "util/ctx.hpp"

namespace pos::processor {

// "/public/<organization>_<name>" with every space removed from the name.
std::string GenerateFileName(const Uuid& organization_id, std::string_view name);
// The key with "_<nanoseconds>" put before the extension of its last element.
std::string WithTimestamp(std::string_view key, int64_t nanoseconds);

struct FileOptions {
    // The store's part of an upload; it also ends kCleanupTime before the request's deadline.
    std::chrono::milliseconds upload_timeout{8000};
    // How often a failed upload's key is swept at first (doubling up to an hour), when an upload
    // that never finished counts as failed, and how long a failed one's key stays taken.
    std::chrono::seconds sweep_every{60};
    std::chrono::seconds unfinished_after{std::chrono::minutes(5)};
    std::chrono::seconds retention{std::chrono::hours(24)};
};

// The organization's files; another organization's are not found.
class FileProcessor {
public:
    // Time kept back from an upload for taking its claim back and answering.
    static constexpr std::chrono::seconds kCleanupTime{2};

    // `storage` may be null: the object store client could not be created at start-up.
    FileProcessor(db::Pool& db, repository::FileRepository& files, client::S3FileClient* storage,
                  FileOptions options = {})
        : db_(db), files_(files), storage_(storage), options_(options) {}

    // One sweep of failed uploads' objects (up to `limit` keys): the keys this server leased.
    Result<int> SweepOrphans(const Ctx& ctx, int limit);

    // `part` is null when the form had no file.
    Result<entities::File> UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                      const contract::UploadFileRequest& req, const Uuid& organization_id,
                                      const Uuid& user_id);
    Result<entities::File> GetFileByID(const Ctx& ctx, const Uuid& id);
    Result<entities::File> UpdateFile(const Ctx& ctx, const Uuid& id, const contract::UpdateFileRequest& req);
    // The caller's organization's files, and those the caller uploaded, all on one page.
    Result<contract::ListFilesResponse> GetFilesOfOrganization(const Ctx& ctx);
    Result<contract::ListFilesResponse> GetFilesOfUser(const Ctx& ctx);

private:
    // Inserts the record under a key no other record holds, moving to a new key when another
    // upload took this one meanwhile.
    Status Claim(entities::File& file);

    db::Pool& db_;
    repository::FileRepository& files_;
    client::S3FileClient* storage_;
    FileOptions options_;
};

}  // namespace pos::processor
