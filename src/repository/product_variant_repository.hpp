#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"

namespace pos::repository {

class ProductVariantRepositoryImpl final : public processor::ProductVariantRepository {
public:
    explicit ProductVariantRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::ProductVariant& variant) override;
    Result<entities::ProductVariant> GetByID(const Uuid& id) override;
    Result<std::vector<entities::ProductVariant>> GetByProductID(const Uuid& product_id) override;
    Result<entities::ProductVariant> GetByProductAndName(const Uuid& product_id, const std::string& name) override;
    Status Update(entities::ProductVariant& variant) override;
    Status Delete(const Uuid& id) override;
    Result<bool> ExistsByName(const Uuid& product_id, const std::string& name,
                              const std::optional<Uuid>& exclude_id) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
