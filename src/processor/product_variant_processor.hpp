#pragma once
#include <optional>
#include <string>
#include <vector>

#include "contract/product_variant_contract.hpp"
#include "db/pool.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// A variant sells at its product's price plus its modifier: refused when that is below zero,
// since a negative line would lower an order's total past the discount rules.
Status CheckVariantPrice(double product_price, double price_modifier);

// Variants are reached through their product: one whose product is not the path's, or belongs
// to another organization than the caller's, is answered as a missing one.
class ProductVariantProcessor {
public:
    // An update reads and writes its row in one transaction of `db`, under a row lock.
    explicit ProductVariantProcessor(db::Pool& db) : db_(db) {}

    Result<entities::ProductVariant> CreateProductVariant(const Ctx& ctx,
                                                          const contract::CreateProductVariantRequest& req);
    Result<entities::ProductVariant> GetProductVariantByID(const Ctx& ctx, const Uuid& product_id,
                                                           const Uuid& id);
    Result<std::vector<entities::ProductVariant>> GetProductVariantsByProductID(const Ctx& ctx,
                                                                                const Uuid& product_id);
    Result<entities::ProductVariant> UpdateProductVariant(const Ctx& ctx, const Uuid& product_id,
                                                          const Uuid& id,
                                                          const contract::UpdateProductVariantRequest& req);
    Status DeleteProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id);

private:
    // The stored variant, or "product variant not found: ..." when its product is not the
    // organization's or it hangs under another product. `product`, when given, receives the
    // product.
    Result<entities::ProductVariant> Load(const Ctx& ctx, const Uuid& product_id, const Uuid& id,
                                          bool lock = false, entities::Product* product = nullptr);
    Status CheckNameFree(const Uuid& product_id, const std::string& name, const std::optional<Uuid>& exclude);

    db::Pool& db_;
};

}  // namespace pos::processor
