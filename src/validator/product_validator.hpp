/*
 * Declares the product checks as an interface in pos::handler and a stateless implementation in
 * pos::validator; an empty Check means the request passed.
 */
#pragma once
#include "contract/product_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class ProductValidator {
public:
    virtual ~ProductValidator() = default;
    // Create and update take pointers so that a missing body can be passed as null and get its own
    // message.
    virtual validator::Check ValidateCreateProductRequest(
        const contract::CreateProductRequest* req) const = 0;
    virtual validator::Check ValidateUpdateProductRequest(
        const contract::UpdateProductRequest* req) const = 0;
    virtual validator::Check ValidateListProductsRequest(const contract::ListProductsRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

class ProductValidatorImpl final : public handler::ProductValidator {
public:
    Check ValidateCreateProductRequest(const contract::CreateProductRequest* req) const override;
    Check ValidateUpdateProductRequest(const contract::UpdateProductRequest* req) const override;
    Check ValidateListProductsRequest(const contract::ListProductsRequest& req) const override;
};

}  // namespace pos::validator
