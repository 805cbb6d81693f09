/*
 * Declares the variant store and maps the ProductVariant record to its table, so that the db
 * templates and the joined product reads can use it.
 */
#pragma once
#include "db/pool.hpp"
#include "db/record.hpp"
#include "processor/catalog_repositories.hpp"

namespace pos::db {
// Here rather than in the .cpp: product reads join it.
template <>
struct Table<entities::ProductVariant> : RecordTable<entities::ProductVariant> {
    // The join in the product repository's statement names this table literally, so a rename must
    // be made there too.
    static constexpr std::string_view kName = "product_variants";
};
}  // namespace pos::db

namespace pos::repository {

class ProductVariantRepositoryImpl final : public processor::ProductVariantRepository {
public:
    explicit ProductVariantRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::ProductVariant& variant) override;
    Result<entities::ProductVariant> GetByID(const Uuid& id) override;
    Result<entities::ProductVariant> GetByIDForUpdate(const Uuid& id) override;
    Result<std::vector<entities::ProductVariant>> GetByProductID(const Uuid& product_id) override;
    Result<entities::ProductVariant> GetByProductAndName(const Uuid& product_id,
                                                         const std::string& name) override;
    Status Update(entities::ProductVariant& variant) override;
    Status Delete(const Uuid& id) override;
    // The check and a later write are separate statements; this call alone does not reserve the
    // name.
    Result<bool> ExistsByName(const Uuid& product_id, const std::string& name,
                              const std::optional<Uuid>& exclude_id) override;

private:
    // Borrowed; the pool must outlive the repository.
    db::Pool& db_;
};

}  // namespace pos::repository
