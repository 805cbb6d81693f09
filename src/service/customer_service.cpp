/*
 * Forwards each customer operation to the processor, adding no checks, wording or envelope. The
 * one change of shape is in SetDefaultCustomer, which unpacks the id from its request.
 */
#include "service/customer_service.hpp"

namespace pos::service {

// The caller owns the service returned, but not the processor behind it, which must stay alive as
// long as the service is used.
std::unique_ptr<CustomerServiceImpl> NewCustomerService(CustomerProcessor& customers) {
    return std::make_unique<CustomerServiceImpl>(customers);
}

Result<contract::CustomerResponse> CustomerServiceImpl::CreateCustomer(
    const Ctx& ctx, const contract::CreateCustomerRequest& req) {
    return customers_.CreateCustomer(ctx, req);
}

Result<contract::CustomerResponse> CustomerServiceImpl::GetCustomer(const Ctx& ctx, const Uuid& customer_id) {
    return customers_.GetCustomer(ctx, customer_id);
}

Result<contract::PaginatedCustomerResponse> CustomerServiceImpl::ListCustomers(
    const Ctx& ctx, const contract::ListCustomersRequest& req) {
    return customers_.ListCustomers(ctx, req);
}

Result<contract::CustomerResponse> CustomerServiceImpl::UpdateCustomer(
    const Ctx& ctx, const Uuid& customer_id, const contract::UpdateCustomerRequest& req) {
    return customers_.UpdateCustomer(ctx, customer_id, req);
}

// The id goes down unchecked, nil included, so refusing a bad one is left to the processor; the
// same holds for the other ids here.
Status CustomerServiceImpl::DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) {
    return customers_.DeleteCustomer(ctx, customer_id);
}

Result<contract::CustomerResponse> CustomerServiceImpl::SetDefaultCustomer(
    const Ctx& ctx, const contract::SetDefaultCustomerRequest& req) {
    // The processor takes a bare id, so only customer_id is read from the request.
    return customers_.SetDefaultCustomer(ctx, req.customer_id);
}

Result<contract::CustomerResponse> CustomerServiceImpl::GetDefaultCustomer(const Ctx& ctx) {
    return customers_.GetDefaultCustomer(ctx);
}

Result<contract::CustomerResponse> CustomerServiceImpl::EnsureDefaultCustomer(const Ctx& ctx,
                                                                              const Uuid& organization_id) {
    // The organization is the caller's argument and is passed as given, not compared with ctx.
    return customers_.EnsureDefaultCustomer(ctx, organization_id);
}

}  // namespace pos::service
