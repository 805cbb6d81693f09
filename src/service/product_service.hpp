/*
 * Sets out the product service as two abstract interfaces with one class between them. A handler
 * calls ProductService and receives an envelope; ProductServiceImpl passes the call to a
 * ProductProcessor and converts its Result or Status. Errors therefore travel as values up to the
 * implementation and as envelope content beyond it.
 */
#pragma once
#include <vector>

#include "contract/product_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the product service needs from the processor. A product of another organization than the
// caller's is answered as a missing one.
class ProductProcessor {
public:
    // Needed for deletion through a pointer to this interface; without it that would be undefined
    // behaviour.
    virtual ~ProductProcessor() = default;
    // `req` arrives just as the handler gave it: the service changes nothing in it, so any check
    // or scoping by `ctx` belongs to the implementation.
    virtual Result<contract::ProductResponse> CreateProduct(const Ctx& ctx,
                                                            const contract::CreateProductRequest& req) = 0;
    virtual Result<contract::ListProductsResponse> ListProducts(const Ctx& ctx,
                                                                const contract::ListProductsRequest& req) = 0;
    virtual Result<contract::ProductResponse> GetProductByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<contract::ProductResponse> UpdateProduct(const Ctx& ctx, const Uuid& id,
                                                            const contract::UpdateProductRequest& req) = 0;
    // Reports only whether it worked; the text shown on success comes from the service.
    virtual Status DeleteProduct(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class ProductService {
public:
    virtual ~ProductService() = default;
    virtual contract::Response CreateProduct(const Ctx& ctx, const contract::CreateProductRequest& req) = 0;
    virtual contract::Response ListProducts(const Ctx& ctx, const contract::ListProductsRequest& req) = 0;
    virtual contract::Response GetProductByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response UpdateProduct(const Ctx& ctx, const Uuid& id,
                                             const contract::UpdateProductRequest& req) = 0;
    virtual contract::Response DeleteProduct(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Holds nothing but the processor reference, so it adds no shared state of its own between calls.
class ProductServiceImpl final : public handler::ProductService {
public:
    explicit ProductServiceImpl(ProductProcessor& products) : products_(products) {}
    contract::Response CreateProduct(const Ctx& ctx, const contract::CreateProductRequest& req) override;
    contract::Response ListProducts(const Ctx& ctx, const contract::ListProductsRequest& req) override;
    contract::Response GetProductByID(const Ctx& ctx, const Uuid& id) override;
    contract::Response UpdateProduct(const Ctx& ctx, const Uuid& id,
                                     const contract::UpdateProductRequest& req) override;
    contract::Response DeleteProduct(const Ctx& ctx, const Uuid& id) override;

private:
    // Borrowed, not owned: whoever builds the service must keep the processor alive for as long as
    // the service is used.
    ProductProcessor& products_;
};

}  // namespace pos::service
