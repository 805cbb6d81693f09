/*
 * Builds a customer record from a create request, lays an update over an existing one, and copies
 * records out field by field for responses. Nothing here validates or stores.
 */
#include "mappers/customer_mapper.hpp"

namespace pos::mappers {

entities::Customer ToCustomerEntity(const models::CreateCustomerRequest& req, const Uuid& organization_id) {
    entities::Customer c;
    c.organization_id = organization_id;
    c.name = req.name;
    c.email = req.email;
    c.phone = req.phone;
    c.address = req.address;
    // A new customer starts active and is never the default; id and timestamps are left for later
    // code to fill.
    c.is_default = false;
    c.is_active = true;
    c.metadata = Json::object();
    return c;
}

void UpdateCustomerEntity(entities::Customer& customer, const models::UpdateCustomerRequest& req) {
    if (req.name) customer.name = *req.name;
    if (req.email) customer.email = *req.email;
    if (req.phone) customer.phone = *req.phone;
    if (req.address) customer.address = *req.address;
    // The test is for presence, not truth: a request carrying false still deactivates the
    // customer, and an absent field leaves the flag alone. Likewise a present but empty name
    // overwrites.
    if (req.is_active) customer.is_active = *req.is_active;
}

models::CustomerResponse ToCustomerResponse(const entities::Customer& c) {
    models::CustomerResponse m;
    m.id = c.id;
    m.organization_id = c.organization_id;
    m.name = c.name;
    m.email = c.email;
    m.phone = c.phone;
    m.address = c.address;
    m.is_default = c.is_default;
    m.is_active = c.is_active;
    m.metadata = c.metadata;
    m.created_at = c.created_at;
    m.updated_at = c.updated_at;
    return m;
}

std::vector<models::CustomerResponse> ToCustomerResponses(const std::vector<entities::Customer>& customers) {
    std::vector<models::CustomerResponse> out;
    out.reserve(customers.size());
    for (const auto& c : customers) out.push_back(ToCustomerResponse(c));
    return out;
}

}  // namespace pos::mappers
