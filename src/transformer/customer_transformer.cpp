/*
 * Copies customer data field by field between contract and model types, with no validation or
 * defaults. Requests go in one direction, records and pages in the other; the page converter
 * builds on the list converter, which builds on the single one.
 */
#include "transformer/customer_transformer.hpp"

namespace pos::transformer {

// Filled by position: the order must match the model's members, and swapping two of the same type
// would still compile.
models::CreateCustomerRequest CreateCustomerRequestToModel(const contract::CreateCustomerRequest& req) {
    return {req.name, req.email, req.phone, req.address};
}

models::UpdateCustomerRequest UpdateCustomerRequestToModel(const contract::UpdateCustomerRequest& req) {
    return {req.name, req.email, req.phone, req.address, req.is_active};
}

// Also positional, so a member added in the middle of the model shifts the rest.
models::ListCustomersQuery ListCustomersRequestToModel(const contract::ListCustomersRequest& req) {
    return {req.page, req.limit, req.search, req.is_active, req.is_default, req.sort_by, req.sort_order};
}

contract::CustomerResponse CustomerModelToResponse(const models::CustomerResponse& m) {
    contract::CustomerResponse r;
    r.id = m.id;
    r.organization_id = m.organization_id;
    r.name = m.name;
    r.email = m.email;
    r.phone = m.phone;
    r.address = m.address;
    r.is_default = m.is_default;
    r.is_active = m.is_active;
    r.metadata = m.metadata;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    return r;
}

std::vector<contract::CustomerResponse> CustomerResponsesToResponses(
    const std::vector<models::CustomerResponse>& ms) {
    std::vector<contract::CustomerResponse> out;
    out.reserve(ms.size());
    // Order is kept, and an empty input gives an empty list.
    for (const auto& m : ms) out.push_back(CustomerModelToResponse(m));
    return out;
}

contract::PaginatedCustomerResponse PaginatedCustomerResponseToContract(
    const models::PaginatedResponse<models::CustomerResponse>& page) {
    contract::PaginatedCustomerResponse r;
    r.data = CustomerResponsesToResponses(page.data);
    // The nested pagination is flattened; its numbers are copied, not recounted from `data`.
    r.total_count = page.pagination.total;
    r.page = page.pagination.page;
    r.limit = page.pagination.limit;
    r.total_pages = page.pagination.total_pages;
    return r;
}

}  // namespace pos::transformer
