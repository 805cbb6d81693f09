/*
 * Describes variant operations at two levels, envelopes towards the handlers and typed results
 * from the processor, and the class that translates between them. A call goes from
 * ProductVariantService to ProductVariantServiceImpl and on to ProductVariantProcessor with the
 * same arguments in the same order. The implementation keeps no data, so the answer depends on the
 * processor alone.
 */
#pragma once
#include <vector>

#include "contract/product_variant_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the variant service needs from the processor. A variant is reached through its product:
// one whose product is not `product_id`, or belongs to another organization than the caller's,
// is answered as a missing one.
class ProductVariantProcessor {
public:
    // Lets an implementation be destroyed correctly through a pointer to this interface.
    virtual ~ProductVariantProcessor() = default;
    // The one operation without a separate `product_id` argument: here the service passes on only
    // the context and the request.
    virtual Result<contract::ProductVariantResponse> CreateProductVariant(
        const Ctx& ctx, const contract::CreateProductVariantRequest& req) = 0;
    // Product first, then variant. Both are Uuid, so swapped arguments would still compile and
    // look up the wrong pair.
    virtual Result<contract::ProductVariantResponse> GetProductVariantByID(const Ctx& ctx,
                                                                           const Uuid& product_id,
                                                                           const Uuid& id) = 0;
    // A vector can be empty without being an error, so an implementation has two distinct ways to
    // answer: no variants, or a failed lookup.
    virtual Result<std::vector<contract::ProductVariantResponse>> GetProductVariantsByProductID(
        const Ctx& ctx, const Uuid& product_id) = 0;
    virtual Result<contract::ProductVariantResponse> UpdateProductVariant(
        const Ctx& ctx, const Uuid& product_id, const Uuid& id,
        const contract::UpdateProductVariantRequest& req) = 0;
    // Takes the product's id too, so that the ownership rule above can be applied before anything
    // is removed.
    virtual Status DeleteProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class ProductVariantService {
public:
    virtual ~ProductVariantService() = default;
    virtual contract::Response CreateProductVariant(const Ctx& ctx,
                                                    const contract::CreateProductVariantRequest& req) = 0;
    virtual contract::Response GetProductVariantByID(const Ctx& ctx, const Uuid& product_id,
                                                     const Uuid& id) = 0;
    virtual contract::Response GetProductVariantsByProductID(const Ctx& ctx, const Uuid& product_id) = 0;
    virtual contract::Response UpdateProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id,
                                                    const contract::UpdateProductVariantRequest& req) = 0;
    virtual contract::Response DeleteProductVariant(const Ctx& ctx, const Uuid& product_id,
                                                    const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// `final`, so behaviour is varied by supplying another processor or another ProductVariantService,
// not by deriving from this class.
class ProductVariantServiceImpl final : public handler::ProductVariantService {
public:
    explicit ProductVariantServiceImpl(ProductVariantProcessor& variants) : variants_(variants) {}
    contract::Response CreateProductVariant(const Ctx& ctx,
                                            const contract::CreateProductVariantRequest& req) override;
    contract::Response GetProductVariantByID(const Ctx& ctx, const Uuid& product_id, const Uuid& id) override;
    contract::Response GetProductVariantsByProductID(const Ctx& ctx, const Uuid& product_id) override;
    contract::Response UpdateProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id,
                                            const contract::UpdateProductVariantRequest& req) override;
    contract::Response DeleteProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id) override;

private:
    // A non-owning reference fixed at construction; the processor has to outlive the service.
    ProductVariantProcessor& variants_;
};

}  // namespace pos::service
