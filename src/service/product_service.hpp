#pragma once
#include <utility>
#include <vector>

#include "contract/product_contract.hpp"
#include "contract/response.hpp"
#include "db/query.hpp"
#include "http/context.hpp"
#include "models/product_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the product service needs from the processor. The organization id scopes each call:
// a product of another organization is answered as a missing one.
class ProductProcessor {
public:
    virtual ~ProductProcessor() = default;
    virtual Result<models::ProductResponse> CreateProduct(const models::CreateProductRequest& req) = 0;
    virtual Result<std::pair<std::vector<models::ProductResponse>, int64_t>> ListProducts(const db::Filters& filters,
                                                                                         int64_t page,
                                                                                         int64_t limit) = 0;
    virtual Result<models::ProductResponse> GetProductByID(const Uuid& organization_id, const Uuid& id) = 0;
    virtual Result<models::ProductResponse> UpdateProduct(const Uuid& organization_id, const Uuid& id,
                                                          const models::UpdateProductRequest& req) = 0;
    virtual Status DeleteProduct(const Uuid& organization_id, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class ProductService {
public:
    virtual ~ProductService() = default;
    virtual contract::Response CreateProduct(const http::ContextInfo& info,
                                             const contract::CreateProductRequest& req) = 0;
    virtual contract::Response ListProducts(const http::ContextInfo& info,
                                            const contract::ListProductsRequest& req) = 0;
    virtual contract::Response GetProductByID(const http::ContextInfo& info, const Uuid& id) = 0;
    virtual contract::Response UpdateProduct(const http::ContextInfo& info, const Uuid& id,
                                             const contract::UpdateProductRequest& req) = 0;
    virtual contract::Response DeleteProduct(const http::ContextInfo& info, const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class ProductServiceImpl final : public handler::ProductService {
public:
    explicit ProductServiceImpl(ProductProcessor& products) : products_(products) {}
    contract::Response CreateProduct(const http::ContextInfo& info, const contract::CreateProductRequest& req) override;
    contract::Response ListProducts(const http::ContextInfo& info, const contract::ListProductsRequest& req) override;
    contract::Response GetProductByID(const http::ContextInfo& info, const Uuid& id) override;
    contract::Response UpdateProduct(const http::ContextInfo& info, const Uuid& id,
                                     const contract::UpdateProductRequest& req) override;
    contract::Response DeleteProduct(const http::ContextInfo& info, const Uuid& id) override;

private:
    ProductProcessor& products_;
};

}  // namespace pos::service
