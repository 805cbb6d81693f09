#include "service/customer_service.hpp"

#include "transformer/customer_transformer.hpp"

namespace pos::service {
namespace {

Result<contract::CustomerResponse> Out(Result<models::CustomerResponse> r) {
    if (!r) return std::unexpected(r.error());
    return transformer::CustomerModelToResponse(*r);
}

}  // namespace

std::unique_ptr<CustomerServiceImpl> NewCustomerService(CustomerProcessor& customers) {
    return std::make_unique<CustomerServiceImpl>(customers);
}

Result<contract::CustomerResponse> CustomerServiceImpl::CreateCustomer(
    const contract::CreateCustomerRequest& req, const Uuid& organization_id) {
    return Out(customers_.CreateCustomer(transformer::CreateCustomerRequestToModel(req), organization_id));
}

Result<contract::CustomerResponse> CustomerServiceImpl::GetCustomer(const Uuid& customer_id,
                                                                    const Uuid& organization_id) {
    return Out(customers_.GetCustomer(customer_id, organization_id));
}

Result<contract::PaginatedCustomerResponse> CustomerServiceImpl::ListCustomers(
    const contract::ListCustomersRequest& req, const Uuid& organization_id) {
    auto page = customers_.ListCustomers(transformer::ListCustomersRequestToModel(req), organization_id);
    if (!page) return std::unexpected(page.error());
    return transformer::PaginatedCustomerResponseToContract(*page);
}

Result<contract::CustomerResponse> CustomerServiceImpl::UpdateCustomer(
    const Uuid& customer_id, const Uuid& organization_id, const contract::UpdateCustomerRequest& req) {
    return Out(customers_.UpdateCustomer(customer_id, organization_id,
                                         transformer::UpdateCustomerRequestToModel(req)));
}

Status CustomerServiceImpl::DeleteCustomer(const Uuid& customer_id, const Uuid& organization_id) {
    return customers_.DeleteCustomer(customer_id, organization_id);
}

Result<contract::CustomerResponse> CustomerServiceImpl::SetDefaultCustomer(
    const contract::SetDefaultCustomerRequest& req, const Uuid& organization_id) {
    return Out(customers_.SetDefaultCustomer(req.customer_id, organization_id));
}

Result<contract::CustomerResponse> CustomerServiceImpl::GetDefaultCustomer(const Uuid& organization_id) {
    return Out(customers_.GetDefaultCustomer(organization_id));
}

Result<contract::CustomerResponse> CustomerServiceImpl::EnsureDefaultCustomer(const Uuid& organization_id) {
    return Out(customers_.EnsureDefaultCustomer(organization_id));
}

}  // namespace pos::service
