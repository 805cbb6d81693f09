/*
 * Declares the customer processor that the service layer calls through its own interface, together
 * with a factory for it. Results and failures both travel in the return values.
 */
#pragma once
#include <memory>

#include "db/pool.hpp"
#include "processor/customer_repository.hpp"
#include "service/customer_service.hpp"

namespace pos::processor {

// Shares its name with the interface it implements, so the namespace qualifier on the base is
// needed to tell the two apart.
class CustomerProcessor final : public service::CustomerProcessor {
public:
    // Only references are stored: the pool and the repository stay owned by the creator and must
    // live longer than the processor.
    CustomerProcessor(db::Pool& db, CustomerRepository& customers) : db_(db), customers_(customers) {}

    Result<entities::Customer> CreateCustomer(const Ctx& ctx,
                                              const contract::CreateCustomerRequest& req) override;
    Result<entities::Customer> GetCustomer(const Ctx& ctx, const Uuid& customer_id) override;
    Result<contract::PaginatedCustomerResponse> ListCustomers(
        const Ctx& ctx, const contract::ListCustomersRequest& req) override;
    Result<entities::Customer> UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                              const contract::UpdateCustomerRequest& req) override;
    Status DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) override;
    Result<entities::Customer> SetDefaultCustomer(const Ctx& ctx, const Uuid& customer_id) override;
    Result<entities::Customer> GetDefaultCustomer(const Ctx& ctx) override;
    Result<entities::Customer> EnsureDefaultCustomer(const Ctx& ctx, const Uuid& organization_id) override;

private:
    // Used by UpdateCustomer to hold its row lock from read to write.
    db::Pool& db_;
    CustomerRepository& customers_;
};

std::unique_ptr<CustomerProcessor> NewCustomerProcessor(db::Pool& db, CustomerRepository& customers);

}  // namespace pos::processor
