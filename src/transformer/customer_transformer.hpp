/*
 * Declares stateless conversions in both directions: requests become model types on the way in,
 * and customer records, singly, as a list or as a page, become contract types on the way out.
 * Inputs are only read; each result is a new value.
 */
#pragma once
// Customer records between the wire and the internal models.
#include <vector>

#include "contract/customer_contract.hpp"
#include "models/customer_model.hpp"

namespace pos::transformer {

models::CreateCustomerRequest CreateCustomerRequestToModel(const contract::CreateCustomerRequest& req);
models::UpdateCustomerRequest UpdateCustomerRequestToModel(const contract::UpdateCustomerRequest& req);
models::ListCustomersQuery ListCustomersRequestToModel(const contract::ListCustomersRequest& req);
contract::CustomerResponse CustomerModelToResponse(const models::CustomerResponse& m);
std::vector<contract::CustomerResponse> CustomerResponsesToResponses(
    const std::vector<models::CustomerResponse>& ms);
contract::PaginatedCustomerResponse PaginatedCustomerResponseToContract(
    const models::PaginatedResponse<models::CustomerResponse>& page);

}  // namespace pos::transformer
