#pragma once
// What the file processor needs from the files table.
#include <chrono>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/file.hpp"
#include "processor/tenant_repositories.hpp"
#include "util/error.hpp"

namespace pos::processor {

class FileRepository {
public:
    virtual ~FileRepository() = default;
    // A key already taken fails with the db::kUniqueViolation tag.
    virtual Status Create(entities::File& file) = 0;
    virtual Result<entities::File> GetByID(const Uuid& id) = 0;
    virtual Result<std::vector<entities::File>> GetByOrganizationID(const Uuid& organization_id) = 0;
    virtual Result<std::vector<entities::File>> GetByUserID(const Uuid& user_id) = 0;
    // "record not found" when the row is gone.
    virtual Status Update(entities::File& file) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Column names compared for equality; keys come from code, never from clients.
    virtual Result<ListResult<entities::File>> List(const db::Filters& filters, int64_t limit,
                                                    int64_t offset) = 0;
    virtual Result<entities::File> GetByFileName(const std::string& name) = 0;
    // Across every organization: keys are global to the bucket.
    virtual Result<bool> ExistsByFileName(const std::string& name) = 0;

    // Uploads. A key is taken while a record holds it, and while an upload of it is under way or
    // has failed and its object may still appear (table file_uploads).
    virtual Result<bool> KeyInUse(const std::string& name) = 0;
    // Inserts the record and notes its upload as under way, in one statement; a key taken either
    // way fails with the db::kUniqueViolation tag.
    virtual Status CreateUploading(entities::File& file) = 0;
    // The object is stored: the record stands on its own.
    virtual Status FinishUpload(const std::string& name) = 0;
    // The upload failed, or never finished: the key's record goes and its object is left to the sweep.
    virtual Status AbandonUpload(const std::string& name) = 0;

    struct Orphan {
        std::string file_name;
        bool unfinished = false;  // neither finished nor abandoned by its request
        bool expired = false;     // failed longer than the retention ago
    };
    // Up to `limit` keys due for a sweep, leased: the next sweep of each, by any server, comes
    // `every` later, doubling with each sweep up to an hour. An upload counts as failed once it
    // started `unfinished_after` ago.
    virtual Result<std::vector<Orphan>> LeaseOrphans(int limit, std::chrono::seconds every,
                                                     std::chrono::seconds unfinished_after,
                                                     std::chrono::seconds retention) = 0;
    // Frees a failed upload's key.
    virtual Status DropOrphan(const std::string& name) = 0;
};

}  // namespace pos::processor
