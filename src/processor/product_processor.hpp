#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/product_service.hpp"

namespace pos::processor {

class ProductProcessorImpl final : public service::ProductProcessor {
public:
    // Create and update are multi-step writes: they run in one transaction of `db`; an update
    // holds its row lock from the read to the write.
    ProductProcessorImpl(db::Pool& db, ProductRepository& products, CategoryRepository& categories,
                         ProductVariantRepository& variants, InventoryRepository& inventory,
                         OutletRepository& outlets)
        : db_(db),
          products_(products),
          categories_(categories),
          variants_(variants),
          inventory_(inventory),
          outlets_(outlets) {}

    Result<entities::Product> CreateProduct(const Ctx& ctx,
                                            const contract::CreateProductRequest& req) override;
    Result<contract::ListProductsResponse> ListProducts(const Ctx& ctx,
                                                        const contract::ListProductsRequest& req) override;
    Result<entities::Product> GetProductByID(const Ctx& ctx, const Uuid& id) override;
    Result<entities::Product> UpdateProduct(const Ctx& ctx, const Uuid& id,
                                            const contract::UpdateProductRequest& req) override;
    Status DeleteProduct(const Ctx& ctx, const Uuid& id) override;

private:
    // The stored product, or "product not found: ..." (also for one of another organization).
    Result<entities::Product> Load(const Ctx& ctx, const Uuid& id, bool lock = false);
    // "invalid category: ..." unless the category exists in the organization.
    Status CheckCategory(const Uuid& organization_id, const Uuid& category_id);
    Status CheckSKUFree(const Uuid& organization_id, const std::string& sku,
                        const std::optional<Uuid>& exclude);
    Status CheckNameFree(const Uuid& organization_id, const std::string& name,
                         const std::optional<Uuid>& exclude);
    // One stock row per outlet of the organization, active or not.
    Status CreateInventoryForAllOutlets(const Uuid& product_id, const Uuid& organization_id,
                                        int64_t initial_stock, int64_t reorder_level);
    Status SpreadReorderLevel(const Uuid& product_id, int64_t reorder_level);

    db::Pool& db_;
    ProductRepository& products_;
    CategoryRepository& categories_;
    ProductVariantRepository& variants_;
    InventoryRepository& inventory_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
