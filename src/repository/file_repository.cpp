/*
 * Tracks uploads in two tables: a files row is the record, and a file_uploads row marks its key as
 * under way or failed. CreateUploading writes both; then FinishUpload removes the marker, or
 * AbandonUpload removes the record and stamps failed_at. LeaseOrphans hands out failed or overdue
 * markers. DropOrphan clears only a marker with failed_at set, so an overdue one has to go through
 * AbandonUpload first.
 */
#include "repository/file_repository.hpp"

namespace pos::repository {

using db::P;
using entities::File;

Result<bool> FileRepository::KeyInUse(const std::string& name) {
    auto r = db_.ExecRead(
        "SELECT EXISTS (SELECT 1 FROM files WHERE file_name = $1) OR "
        "EXISTS (SELECT 1 FROM file_uploads WHERE file_name = $1)",
        {P(name)});
    if (!r) return std::unexpected(r.error());
    return (*r)[0].Bool(0);
}

Status FileRepository::CreateUploading(File& file) {
    using Files = db::Table<File>;
    Files::BeforeCreate(file, json::Now());
    // The marker's placeholder comes one past the record's: with 3 columns the record takes
    // $1,$2,$3 and the marker $4, so the name has to be pushed after ToParams.
    static const std::string sql = [] {
        std::string s = "WITH upload AS (INSERT INTO file_uploads (file_name) VALUES ($" +
                        std::to_string(Files::kColumns.size() + 1) + ")) INSERT INTO files (" +
                        db::ColumnList(Files::kColumns) + ") VALUES (";
        for (size_t i = 0; i < Files::kColumns.size(); ++i) s += (i ? ",$" : "$") + std::to_string(i + 1);
        return s + ")";
    }();
    auto params = Files::ToParams(file);
    params.push_back(P(file.file_name));
    auto r = db_.ExecWrite(sql, params);
    if (!r) return std::unexpected(r.error());
    return {};
}

Status FileRepository::FinishUpload(const std::string& name) {
    auto r = db_.ExecWrite("DELETE FROM file_uploads WHERE file_name = $1 AND failed_at IS NULL", {P(name)});
    if (!r) return std::unexpected(r.error());
    if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());  // swept meanwhile
    return {};
}

// The coalesce keeps the first failure time, so a repeated call does not restart the retention,
// but it does make the key due at once.
Status FileRepository::AbandonUpload(const std::string& name) {
    auto r = db_.ExecWrite(
        "WITH record AS (DELETE FROM files WHERE file_name = $1) "
        "UPDATE file_uploads SET failed_at = coalesce(failed_at, now()), next_sweep_at = now() "
        "WHERE file_name = $1",
        {P(name)});
    if (!r) return std::unexpected(r.error());
    return {};
}

// SET reads the old sweeps, so the first lease lasts `every` itself: 60 s gives 60, 120, 240 and
// so on, held at 3600 from the seventh; an `every` above an hour is used as is.
Result<std::vector<FileRepository::Orphan>> FileRepository::LeaseOrphans(
    int limit, std::chrono::seconds every, std::chrono::seconds unfinished_after,
    std::chrono::seconds retention) {
    // SKIP LOCKED: servers sweeping at the same moment take different rows, and the moved
    // next_sweep_at keeps the others off a taken row once the statement is over.
    auto r = db_.ExecWrite(
        "UPDATE file_uploads u SET sweeps = u.sweeps + 1, next_sweep_at = now() + "
        "greatest($1::float8, least($1::float8 * power(2, least(u.sweeps, 16)), 3600)) * interval '1 second' "
        "FROM (SELECT file_name FROM file_uploads WHERE next_sweep_at <= now() AND "
        "(failed_at IS NOT NULL OR started_at < now() - $2::float8 * interval '1 second') "
        "ORDER BY next_sweep_at LIMIT $4 FOR UPDATE SKIP LOCKED) due "
        "WHERE u.file_name = due.file_name "
        "RETURNING u.file_name, u.failed_at IS NULL, "
        "coalesce(u.failed_at, u.started_at) < now() - $3::float8 * interval '1 second'",
        {P(static_cast<int64_t>(every.count())), P(static_cast<int64_t>(unfinished_after.count())),
         P(static_cast<int64_t>(retention.count())), P(static_cast<int64_t>(limit))});
    if (!r) return std::unexpected(r.error());
    std::vector<Orphan> out;
    // Without a failed_at, expired is measured from started_at, so an orphan can be both
    // unfinished and expired.
    for (int i = 0; i < r->Size(); ++i) out.push_back({(*r)[i].String(0), (*r)[i].Bool(1), (*r)[i].Bool(2)});
    return out;
}

// Deleting nothing still succeeds.
Status FileRepository::DropOrphan(const std::string& name) {
    auto r =
        db_.ExecWrite("DELETE FROM file_uploads WHERE file_name = $1 AND failed_at IS NOT NULL", {P(name)});
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace pos::repository
