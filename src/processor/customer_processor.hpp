#pragma once
#include "contract/customer_contract.hpp"
#include "db/pool.hpp"
#include "repository/customer_repository.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The organization's customers; another organization's are not found. Every operation but the
// walk-in customer's set-up is confined to the caller's organization.
class CustomerProcessor {
public:
    CustomerProcessor(db::Pool& db, repository::CustomerRepository& customers)
        : db_(db), customers_(customers) {}

    Result<entities::Customer> CreateCustomer(const Ctx& ctx, const contract::CreateCustomerRequest& req);
    Result<entities::Customer> GetCustomer(const Ctx& ctx, const Uuid& customer_id);
    Result<contract::PaginatedCustomerResponse> ListCustomers(const Ctx& ctx,
                                                              const contract::ListCustomersRequest& req);
    Result<entities::Customer> UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                              const contract::UpdateCustomerRequest& req);
    Status DeleteCustomer(const Ctx& ctx, const Uuid& customer_id);
    Result<entities::Customer> SetDefaultCustomer(const Ctx& ctx, const Uuid& customer_id);
    Result<entities::Customer> GetDefaultCustomer(const Ctx& ctx);
    // The organization's default customer, made (once) when it has none.
    Result<entities::Customer> EnsureDefaultCustomer(const Ctx& ctx, const Uuid& organization_id);

private:
    db::Pool& db_;
    repository::CustomerRepository& customers_;
};

}  // namespace pos::processor
