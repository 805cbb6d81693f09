#pragma once
// Customer records between the internal models and the stored rows.
#include <vector>

#include "entities/customer.hpp"
#include "models/customer_model.hpp"

namespace pos::mappers {

entities::Customer ToCustomerEntity(const models::CreateCustomerRequest& req, const Uuid& organization_id);
// Copies each field present in the request onto the record.
void UpdateCustomerEntity(entities::Customer& customer, const models::UpdateCustomerRequest& req);
models::CustomerResponse ToCustomerResponse(const entities::Customer& customer);
std::vector<models::CustomerResponse> ToCustomerResponses(const std::vector<entities::Customer>& customers);

}  // namespace pos::mappers
