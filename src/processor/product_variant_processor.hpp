#pragma once
#include "processor/catalog_repositories.hpp"
#include "service/product_variant_service.hpp"

namespace pos::processor {

class ProductVariantProcessorImpl final : public service::ProductVariantProcessor {
public:
    ProductVariantProcessorImpl(ProductVariantRepository& variants, ProductRepository& products)
        : variants_(variants), products_(products) {}

    Result<models::ProductVariantResponse> CreateProductVariant(
        const Uuid& organization_id, const models::CreateProductVariantRequest& req) override;
    Result<models::ProductVariantResponse> GetProductVariantByID(const Uuid& organization_id, const Uuid& product_id,
                                                                 const Uuid& id) override;
    Result<std::vector<models::ProductVariantResponse>> GetProductVariantsByProductID(
        const Uuid& organization_id, const Uuid& product_id) override;
    Result<models::ProductVariantResponse> UpdateProductVariant(const Uuid& organization_id, const Uuid& product_id,
                                                                const Uuid& id,
                                                                const models::UpdateProductVariantRequest& req) override;
    Status DeleteProductVariant(const Uuid& organization_id, const Uuid& product_id, const Uuid& id) override;

private:
    // The stored variant, or "product variant not found: ..." when it is missing, hangs under
    // another product, or its product belongs to another organization.
    Result<entities::ProductVariant> Load(const Uuid& organization_id, const Uuid& product_id, const Uuid& id);
    Status CheckNameFree(const Uuid& product_id, const std::string& name, const std::optional<Uuid>& exclude);

    ProductVariantRepository& variants_;
    ProductRepository& products_;
};

}  // namespace pos::processor
