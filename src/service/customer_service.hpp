#pragma once
#include <memory>

#include "contract/customer_contract.hpp"
#include "models/customer_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the customer service needs from the processor; every operation is confined to the
// caller's organization.
class CustomerProcessor {
public:
    virtual ~CustomerProcessor() = default;
    virtual Result<models::CustomerResponse> CreateCustomer(const models::CreateCustomerRequest& req,
                                                            const Uuid& organization_id) = 0;
    virtual Result<models::CustomerResponse> GetCustomer(const Uuid& customer_id,
                                                         const Uuid& organization_id) = 0;
    virtual Result<models::PaginatedResponse<models::CustomerResponse>> ListCustomers(
        const models::ListCustomersQuery& query, const Uuid& organization_id) = 0;
    virtual Result<models::CustomerResponse> UpdateCustomer(const Uuid& customer_id,
                                                            const Uuid& organization_id,
                                                            const models::UpdateCustomerRequest& req) = 0;
    virtual Status DeleteCustomer(const Uuid& customer_id, const Uuid& organization_id) = 0;
    virtual Result<models::CustomerResponse> SetDefaultCustomer(const Uuid& customer_id,
                                                                const Uuid& organization_id) = 0;
    virtual Result<models::CustomerResponse> GetDefaultCustomer(const Uuid& organization_id) = 0;
    virtual Result<models::CustomerResponse> EnsureDefaultCustomer(const Uuid& organization_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

class CustomerService {
public:
    virtual ~CustomerService() = default;
    virtual Result<contract::CustomerResponse> CreateCustomer(const contract::CreateCustomerRequest& req,
                                                              const Uuid& organization_id) = 0;
    virtual Result<contract::CustomerResponse> GetCustomer(const Uuid& customer_id,
                                                           const Uuid& organization_id) = 0;
    virtual Result<contract::PaginatedCustomerResponse> ListCustomers(
        const contract::ListCustomersRequest& req, const Uuid& organization_id) = 0;
    virtual Result<contract::CustomerResponse> UpdateCustomer(const Uuid& customer_id,
                                                              const Uuid& organization_id,
                                                              const contract::UpdateCustomerRequest& req) = 0;
    virtual Status DeleteCustomer(const Uuid& customer_id, const Uuid& organization_id) = 0;
    virtual Result<contract::CustomerResponse> SetDefaultCustomer(
        const contract::SetDefaultCustomerRequest& req, const Uuid& organization_id) = 0;
    virtual Result<contract::CustomerResponse> GetDefaultCustomer(const Uuid& organization_id) = 0;
    virtual Result<contract::CustomerResponse> EnsureDefaultCustomer(const Uuid& organization_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Converts records and passes the processor's errors through unchanged.
class CustomerServiceImpl final : public handler::CustomerService {
public:
    explicit CustomerServiceImpl(CustomerProcessor& customers) : customers_(customers) {}
    Result<contract::CustomerResponse> CreateCustomer(const contract::CreateCustomerRequest& req,
                                                      const Uuid& organization_id) override;
    Result<contract::CustomerResponse> GetCustomer(const Uuid& customer_id,
                                                   const Uuid& organization_id) override;
    Result<contract::PaginatedCustomerResponse> ListCustomers(const contract::ListCustomersRequest& req,
                                                              const Uuid& organization_id) override;
    Result<contract::CustomerResponse> UpdateCustomer(const Uuid& customer_id, const Uuid& organization_id,
                                                      const contract::UpdateCustomerRequest& req) override;
    Status DeleteCustomer(const Uuid& customer_id, const Uuid& organization_id) override;
    Result<contract::CustomerResponse> SetDefaultCustomer(const contract::SetDefaultCustomerRequest& req,
                                                          const Uuid& organization_id) override;
    Result<contract::CustomerResponse> GetDefaultCustomer(const Uuid& organization_id) override;
    Result<contract::CustomerResponse> EnsureDefaultCustomer(const Uuid& organization_id) override;

private:
    CustomerProcessor& customers_;
};

std::unique_ptr<CustomerServiceImpl> NewCustomerService(CustomerProcessor& customers);

}  // namespace pos::service
