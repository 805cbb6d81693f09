#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/product_service.hpp"

namespace pos::processor {

class ProductProcessorImpl final : public service::ProductProcessor {
public:
    // Create and update are multi-step writes: they run in one transaction of `db`.
    ProductProcessorImpl(db::Pool& db, ProductRepository& products, CategoryRepository& categories,
                         ProductVariantRepository& variants, InventoryRepository& inventory,
                         OutletRepository& outlets)
        : db_(db),
          products_(products),
          categories_(categories),
          variants_(variants),
          inventory_(inventory),
          outlets_(outlets) {}

    Result<models::ProductResponse> CreateProduct(const models::CreateProductRequest& req) override;
    Result<std::pair<std::vector<models::ProductResponse>, int64_t>> ListProducts(const db::Filters& filters,
                                                                                 int64_t page,
                                                                                 int64_t limit) override;
    Result<models::ProductResponse> GetProductByID(const Uuid& organization_id, const Uuid& id) override;
    Result<models::ProductResponse> UpdateProduct(const Uuid& organization_id, const Uuid& id,
                                                  const models::UpdateProductRequest& req) override;
    Status DeleteProduct(const Uuid& organization_id, const Uuid& id) override;

private:
    // The stored product, or "product not found: ..." (also for one of another organization).
    Result<entities::Product> Load(const Uuid& organization_id, const Uuid& id);
    // "invalid category: ..." unless the category exists in the organization.
    Status CheckCategory(const Uuid& organization_id, const Uuid& category_id);
    Status CheckSKUFree(const Uuid& organization_id, const std::string& sku, const std::optional<Uuid>& exclude);
    Status CheckNameFree(const Uuid& organization_id, const std::string& name, const std::optional<Uuid>& exclude);
    // One stock row per outlet of the organization, active or not.
    Status createInventoryForAllOutlets(const Uuid& product_id, const Uuid& organization_id, int64_t initial_stock,
                                        int64_t reorder_level);
    Status SpreadReorderLevel(const Uuid& product_id, int64_t reorder_level);

    db::Pool& db_;
    ProductRepository& products_;
    CategoryRepository& categories_;
    ProductVariantRepository& variants_;
    InventoryRepository& inventory_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
