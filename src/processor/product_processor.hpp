#pragma once
#include <optional>
#include <string>

#include "contract/product_contract.hpp"
#include "db/pool.hpp"
#include "repository/inventory_repository.hpp"
#include "repository/product_repository.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The organization's products with their categories and variants; another organization's are not
// found.
class ProductProcessor {
public:
    // Create and update are multi-step writes: they run in one transaction of `db`; an update
    // holds its row lock from the read to the write.
    explicit ProductProcessor(db::Pool& db) : db_(db), products_(db), stock_(db) {}

    Result<entities::Product> CreateProduct(const Ctx& ctx, const contract::CreateProductRequest& req);
    Result<contract::ListProductsResponse> ListProducts(const Ctx& ctx,
                                                        const contract::ListProductsRequest& req);
    Result<entities::Product> GetProductByID(const Ctx& ctx, const Uuid& id);
    Result<entities::Product> UpdateProduct(const Ctx& ctx, const Uuid& id,
                                            const contract::UpdateProductRequest& req);
    Status DeleteProduct(const Ctx& ctx, const Uuid& id);

private:
    // "invalid category: ..." unless the category exists in the organization.
    Status CheckCategory(const Ctx& ctx, const Uuid& category_id);
    // `column` (sku or name) holds no other product's `value` in the organization.
    Status CheckFree(const Ctx& ctx, std::string_view column, const std::string& value,
                     const std::optional<Uuid>& exclude);
    // One stock row per outlet of the organization, active or not.
    Status CreateInventoryForAllOutlets(const Ctx& ctx, const Uuid& product_id, int64_t initial_stock,
                                        int64_t reorder_level);

    db::Pool& db_;
    repository::ProductRepository products_;
    repository::InventoryRepository stock_;
};

}  // namespace pos::processor
