#pragma once
// Request contracts to internal models, and internal models to replies.
#include <vector>

#include "contract/product_contract.hpp"
#include "models/product_model.hpp"

namespace pos::transformer {

// Defaults applied: cost 0, business type "restaurant", metadata {} with `image` put into it.
models::CreateProductRequest CreateProductRequestToModel(const contract::CreateProductRequest& req,
                                                         const Uuid& organization_id);
contract::ProductVariantResponse ProductVariantModelToResponse(const models::ProductVariantResponse& m);
contract::ProductResponse ProductModelResponseToResponse(const models::ProductResponse& m);
contract::ProductResponse ProductModelResponseToResponse(models::ProductResponse&& m);
std::vector<contract::ProductResponse> ProductsToResponses(const std::vector<models::ProductResponse>& products);
std::vector<contract::ProductResponse> ProductsToResponses(std::vector<models::ProductResponse>&& products);

}  // namespace pos::transformer
