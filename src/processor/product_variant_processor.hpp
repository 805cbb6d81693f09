#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"
#include "service/product_variant_service.hpp"

namespace pos::processor {

// A variant sells at its product's price plus its modifier: refused when that is below zero,
// since a negative line would lower an order's total past the discount rules.
Status CheckVariantPrice(double product_price, double price_modifier);

class ProductVariantProcessorImpl final : public service::ProductVariantProcessor {
public:
    // An update reads and writes its row in one transaction of `db`, under a row lock.
    ProductVariantProcessorImpl(db::Pool& db, ProductVariantRepository& variants, ProductRepository& products)
        : db_(db), variants_(variants), products_(products) {}

    Result<entities::ProductVariant> CreateProductVariant(
        const Ctx& ctx, const contract::CreateProductVariantRequest& req) override;
    Result<entities::ProductVariant> GetProductVariantByID(const Ctx& ctx, const Uuid& product_id,
                                                           const Uuid& id) override;
    Result<std::vector<entities::ProductVariant>> GetProductVariantsByProductID(
        const Ctx& ctx, const Uuid& product_id) override;
    Result<entities::ProductVariant> UpdateProductVariant(
        const Ctx& ctx, const Uuid& product_id, const Uuid& id,
        const contract::UpdateProductVariantRequest& req) override;
    Status DeleteProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id) override;

private:
    // The stored variant, or "product variant not found: ..." when it is missing, hangs under
    // another product, or its product belongs to another organization.
    // `product`, when given, receives the variant's product.
    Result<entities::ProductVariant> Load(const Ctx& ctx, const Uuid& product_id, const Uuid& id,
                                          bool lock = false, entities::Product* product = nullptr);
    Status CheckNameFree(const Uuid& product_id, const std::string& name, const std::optional<Uuid>& exclude);

    db::Pool& db_;
    ProductVariantRepository& variants_;
    ProductRepository& products_;
};

}  // namespace pos::processor
