#pragma once
// The upload bookkeeping of the files table: a key is taken while a record holds it, and while
// an upload of it is under way or has failed and its object may still appear (table
// file_uploads). Keys are global to the bucket, so these statements span every organization.
// The records themselves are read and saved through repository::Scoped<entities::File>.
#include <chrono>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/file.hpp"
#include "util/error.hpp"

namespace pos::db {
template <>
struct Table<entities::File> : RecordTable<entities::File> {
    static constexpr std::string_view kName = "files";
};
}  // namespace pos::db

namespace pos::repository {

class FileRepository {
public:
    explicit FileRepository(db::Pool& db) : db_(db) {}

    Result<bool> KeyInUse(const std::string& name);
    // Inserts the record and notes its upload as under way, in one statement; a key taken either
    // way fails with the db::kUniqueViolation tag.
    Status CreateUploading(entities::File& file);
    // The object is stored: the record stands on its own.
    Status FinishUpload(const std::string& name);
    // The upload failed, or never finished: the key's record goes and its object is left to the sweep.
    Status AbandonUpload(const std::string& name);

    struct Orphan {
        std::string file_name;
        bool unfinished = false;  // neither finished nor abandoned by its request
        bool expired = false;     // failed longer than the retention ago
    };
    // Up to `limit` keys due for a sweep, leased: the next sweep of each, by any server, comes
    // `every` later, doubling with each sweep up to an hour. An upload counts as failed once it
    // started `unfinished_after` ago.
    Result<std::vector<Orphan>> LeaseOrphans(int limit, std::chrono::seconds every,
                                             std::chrono::seconds unfinished_after,
                                             std::chrono::seconds retention);
    // Frees a failed upload's key.
    Status DropOrphan(const std::string& name);

private:
    // Not owned; the pool must stay alive as long as this repository does.
    db::Pool& db_;
};

}  // namespace pos::repository
