/*
 * Checks for creating, updating and listing products; the request stays unchanged and the first
 * failure, if there is one, is returned.
 */
#pragma once
#include "contract/product_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

class ProductValidator {
public:
    Check ValidateCreateProductRequest(const contract::CreateProductRequest& req) const;
    Check ValidateUpdateProductRequest(const contract::UpdateProductRequest& req) const;
    Check ValidateListProductsRequest(const contract::ListProductsRequest& req) const;
};

}  // namespace pos::validator
