/*
 * Stores and looks up file records in the "files" table; it handles the database rows and not the
 * contents of the files. Each method turns its arguments into a Where and leaves the SQL to the db
 * helpers, passing their errors on unchanged.
 */
#include "repository/file_repository.hpp"

#include "db/record.hpp"

namespace pos::db {
template <>
struct Table<entities::File> : RecordTable<entities::File> {
    static constexpr std::string_view kName = "files";
};
}  // namespace pos::db

namespace pos::repository {

using db::P;
using db::Where;
using entities::File;

Status FileRepositoryImpl::Create(File& file) { return db::Insert(db_, file); }

Result<File> FileRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<File>(db_, Where().Eq("id", P(id)));
}

Result<std::vector<File>> FileRepositoryImpl::GetByOrganizationID(const Uuid& organization_id) {
    return db::Find<File>(db_, Where().Eq("organization_id", P(organization_id)));
}

Result<std::vector<File>> FileRepositoryImpl::GetByUserID(const Uuid& user_id) {
    return db::Find<File>(db_, Where().Eq("user_id", P(user_id)));
}

Status FileRepositoryImpl::Update(File& file) { return db::Save(db_, file); }

Status FileRepositoryImpl::Delete(const Uuid& id) { return db::Delete<File>(db_, Where().Eq("id", P(id))); }

Result<processor::ListResult<File>> FileRepositoryImpl::List(const db::Filters& filters, int64_t limit,
                                                             int64_t offset) {
    Where w;
    // A null or empty value drops its filter instead of matching empty columns, so a blank user_id
    // lists the files of all users. The key is used as the column name, so callers must pass names
    // of real columns.
    for (const auto& [key, value] : filters)
        if (value.text && !value.text->empty()) w.Eq(key, value);
    auto page = db::Page<File>(db_, w, limit, offset, "created_at DESC");
    if (!page) return std::unexpected(page.error());
    return processor::ListResult<File>{std::move(page->rows), page->total};
}

// The name is the sole condition: neither organization nor user narrows the search, and
// ExistsByFileName counts by the same rule.
Result<File> FileRepositoryImpl::GetByFileName(const std::string& name) {
    return db::First<File>(db_, Where().Eq("file_name", P(name)));
}

Result<bool> FileRepositoryImpl::ExistsByFileName(const std::string& name) {
    auto n = db::Count<File>(db_, Where().Eq("file_name", P(name)));
    if (!n) return std::unexpected(n.error());
    return *n > 0;
}

}  // namespace pos::repository
