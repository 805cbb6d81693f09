/*
 * Maps the category record to its table and declares the category store used by the catalog logic.
 * Lookups return a category or an error, and the writes take the record by non-const reference.
 */
#pragma once
#include "db/pool.hpp"
#include "db/record.hpp"
#include "processor/catalog_repositories.hpp"

namespace pos::db {
// Here rather than in the .cpp: product and stock reads join it.
template <>
struct Table<entities::Category> : RecordTable<entities::Category> {
    static constexpr std::string_view kName = "categories";
};
}  // namespace pos::db

namespace pos::repository {

class CategoryRepositoryImpl final : public processor::CategoryRepository {
public:
    explicit CategoryRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Category& category) override;
    Result<entities::Category> GetByID(const Uuid& id) override;
    // Same row as GetByID but locked against other writers; call it inside a transaction.
    Result<entities::Category> GetByIDForUpdate(const Uuid& id) override;
    Result<int64_t> CountProducts(const Uuid& id) override;
    Result<std::vector<entities::Category>> GetByOrganization(const Uuid& organization_id) override;
    Result<std::vector<entities::Category>> GetByBusinessType(const std::string& business_type) override;
    Status Update(entities::Category& category) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::Category>> List(const db::Filters& filters, int64_t limit,
                                                           int64_t offset) override;
    Result<entities::Category> GetByName(const Uuid& organization_id, const std::string& name) override;
    // exclude_id is the category being renamed, or empty when a new one is created.
    Result<bool> ExistsByName(const Uuid& organization_id, const std::string& name,
                              const std::optional<Uuid>& exclude_id) override;

private:
    // A reference, so the pool must outlive this object.
    db::Pool& db_;
};

}  // namespace pos::repository
