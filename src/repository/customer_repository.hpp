/*
 * Declares the customer repository and the factory that builds it on a pool. Most operations take
 * the organization id next to the customer's own data, which keeps lookups and default changes
 * inside one organization; GetByID and Delete go by customer id alone. Update also writes to its
 * argument: on success it holds the row as stored.
 */
#pragma once
#include <memory>

#include "db/pool.hpp"
#include "processor/customer_repository.hpp"

namespace pos::repository {

class CustomerRepository final : public processor::CustomerRepository {
public:
    explicit CustomerRepository(db::Pool& db) : db_(db) {}
    Status Create(entities::Customer& customer) override;
    Result<entities::Customer> GetByID(const Uuid& id) override;
    Result<entities::Customer> GetByIDAndOrganization(const Uuid& id, const Uuid& organization_id) override;
    Result<entities::Customer> GetByIDAndOrganizationForUpdate(const Uuid& id,
                                                               const Uuid& organization_id) override;
    Result<entities::Customer> GetDefaultCustomer(const Uuid& organization_id) override;
    Result<entities::Customer> GetByEmail(const std::string& email, const Uuid& organization_id) override;
    Result<processor::ListResult<entities::Customer>> List(const Uuid& organization_id, int64_t offset,
                                                           int64_t limit, const std::string& search,
                                                           std::optional<bool> is_active,
                                                           std::optional<bool> is_default,
                                                           const std::string& sort_by,
                                                           const std::string& sort_order) override;
    Status Update(entities::Customer& customer) override;
    Status Delete(const Uuid& id) override;
    Status SetAsDefault(const Uuid& customer_id, const Uuid& organization_id) override;
    Result<entities::Customer> CreateDefaultCustomer(const Uuid& organization_id) override;

private:
    // Borrowed, so the pool must live longer than the repository.
    db::Pool& db_;
};

// The caller owns the returned object but not the pool behind it, which therefore has to be
// destroyed after the repository.
std::unique_ptr<CustomerRepository> NewCustomerRepository(db::Pool& db);

}  // namespace pos::repository
