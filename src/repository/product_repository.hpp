#pragma once
#include "db/pool.hpp"
#include "db/record.hpp"
#include "processor/catalog_repositories.hpp"

namespace pos::db {
// Here rather than in the .cpp: category and stock reads use it.
template <>
struct Table<entities::Product> : RecordTable<entities::Product> {
    static constexpr std::string_view kName = "products";
};

}  // namespace pos::db

namespace pos::repository {

class ProductRepositoryImpl final : public processor::ProductRepository {
public:
    // Any executor: the pool in service, a counting one in tests.
    explicit ProductRepositoryImpl(db::Executor& db) : db_(db) {}
    Status Create(entities::Product& product) override;
    Result<entities::Product> GetByID(const Uuid& id) override;
    Result<entities::Product> GetByIDForUpdate(const Uuid& id) override;
    Result<entities::Product> GetWithCategory(const Uuid& id) override;
    Result<processor::ProductReferences> GetReferences(const Uuid& id) override;
    Result<std::vector<entities::Product>> GetByOrganization(const Uuid& organization_id) override;
    Result<std::vector<entities::Product>> GetByCategory(const Uuid& category_id) override;
    Result<std::vector<entities::Product>> GetByBusinessType(const std::string& business_type) override;
    Result<std::vector<entities::Product>> GetActiveByCategoryID(const Uuid& category_id) override;
    Status Update(entities::Product& product) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::Product>> List(const db::Filters& filters, int64_t limit,
                                                          int64_t offset) override;
    Result<entities::Product> GetBySKU(const Uuid& organization_id, const std::string& sku) override;
    Result<bool> ExistsBySKU(const Uuid& organization_id, const std::string& sku,
                             const std::optional<Uuid>& exclude_id) override;
    Result<entities::Product> GetByName(const Uuid& organization_id, const std::string& name) override;
    Result<bool> ExistsByName(const Uuid& organization_id, const std::string& name,
                              const std::optional<Uuid>& exclude_id) override;
    Status UpdateActiveStatus(const Uuid& id, bool active) override;
    Result<std::vector<entities::Product>> GetLowCostProducts(const Uuid& organization_id,
                                                              double max_cost) override;

private:
    Result<bool> Exists(db::Where w, const std::optional<Uuid>& exclude_id);

    db::Executor& db_;
};

}  // namespace pos::repository
