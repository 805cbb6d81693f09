#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"

namespace pos::repository {

class ProductRepositoryImpl final : public processor::ProductRepository {
public:
    explicit ProductRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Product& product) override;
    Result<entities::Product> GetByID(const Uuid& id) override;
    Result<entities::Product> GetWithCategory(const Uuid& id) override;
    Result<entities::Product> GetWithRelations(const Uuid& id) override;
    Result<std::vector<entities::Product>> GetByOrganization(const Uuid& organization_id) override;
    Result<std::vector<entities::Product>> GetByCategory(const Uuid& category_id) override;
    Result<std::vector<entities::Product>> GetByBusinessType(const std::string& business_type) override;
    Result<std::vector<entities::Product>> GetActiveByCategoryID(const Uuid& category_id) override;
    Status Update(entities::Product& product) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::Product>> List(const db::Filters& filters, int64_t limit,
                                                          int64_t offset) override;
    Result<int64_t> Count(const db::Filters& filters) override;
    Result<entities::Product> GetBySKU(const Uuid& organization_id, const std::string& sku) override;
    Result<bool> ExistsBySKU(const Uuid& organization_id, const std::string& sku,
                             const std::optional<Uuid>& exclude_id) override;
    Result<entities::Product> GetByName(const Uuid& organization_id, const std::string& name) override;
    Result<bool> ExistsByName(const Uuid& organization_id, const std::string& name,
                              const std::optional<Uuid>& exclude_id) override;
    Status UpdateActiveStatus(const Uuid& id, bool active) override;
    Result<std::vector<entities::Product>> GetLowCostProducts(const Uuid& organization_id, double max_cost) override;

private:
    // Fills Category and ProductVariants of every product: one query per relation.
    Status LoadCategoryAndVariants(std::vector<entities::Product>& products);
    // LoadCategoryAndVariants from the results of RelationStatements.
    static Status AttachCategoryAndVariants(std::vector<entities::Product>& products, Result<db::Rows>& categories,
                                            Result<db::Rows>& variants);
    Result<bool> Exists(db::Where w, const std::optional<Uuid>& exclude_id);

    db::Pool& db_;
};

}  // namespace pos::repository
