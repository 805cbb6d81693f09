#pragma once
#include <memory>

#include "processor/customer_repository.hpp"
#include "service/customer_service.hpp"

namespace pos::processor {

class CustomerProcessor final : public service::CustomerProcessor {
public:
    explicit CustomerProcessor(CustomerRepository& customers) : customers_(customers) {}

    Result<models::CustomerResponse> CreateCustomer(const models::CreateCustomerRequest& req,
                                                    const Uuid& organization_id) override;
    Result<models::CustomerResponse> GetCustomer(const Uuid& customer_id,
                                                 const Uuid& organization_id) override;
    Result<models::PaginatedResponse<models::CustomerResponse>> ListCustomers(
        const models::ListCustomersQuery& query, const Uuid& organization_id) override;
    Result<models::CustomerResponse> UpdateCustomer(const Uuid& customer_id, const Uuid& organization_id,
                                                    const models::UpdateCustomerRequest& req) override;
    Status DeleteCustomer(const Uuid& customer_id, const Uuid& organization_id) override;
    Result<models::CustomerResponse> SetDefaultCustomer(const Uuid& customer_id,
                                                        const Uuid& organization_id) override;
    Result<models::CustomerResponse> GetDefaultCustomer(const Uuid& organization_id) override;
    Result<models::CustomerResponse> EnsureDefaultCustomer(const Uuid& organization_id) override;

private:
    CustomerRepository& customers_;
};

std::unique_ptr<CustomerProcessor> NewCustomerProcessor(CustomerRepository& customers);

}  // namespace pos::processor
