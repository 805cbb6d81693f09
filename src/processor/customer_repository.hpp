#pragma once
// What processors need from the customers table (the customer processor, and the order side,
// which looks customers up within an organization).
#include <optional>
#include <string>

#include "entities/customer.hpp"
#include "processor/tenant_repositories.hpp"
#include "util/error.hpp"

namespace pos::processor {

class CustomerRepository {
public:
    virtual ~CustomerRepository() = default;
    virtual Status Create(entities::Customer& customer) = 0;
    virtual Result<entities::Customer> GetByID(const Uuid& id) = 0;
    virtual Result<entities::Customer> GetByIDAndOrganization(const Uuid& id,
                                                              const Uuid& organization_id) = 0;
    // Same, with the row locked until the surrounding transaction ends.
    virtual Result<entities::Customer> GetByIDAndOrganizationForUpdate(const Uuid& id,
                                                                       const Uuid& organization_id) = 0;
    virtual Result<entities::Customer> GetDefaultCustomer(const Uuid& organization_id) = 0;
    virtual Result<entities::Customer> GetByEmail(const std::string& email, const Uuid& organization_id) = 0;
    // One page and the total count. `search` matches name, e-mail or phone (case-insensitive
    // substring); `sort_by` outside the sortable columns gives the newest first.
    virtual Result<ListResult<entities::Customer>> List(const Uuid& organization_id, int64_t offset,
                                                        int64_t limit, const std::string& search,
                                                        std::optional<bool> is_active,
                                                        std::optional<bool> is_default,
                                                        const std::string& sort_by,
                                                        const std::string& sort_order) = 0;
    // Saves every column but is_default, which only SetAsDefault and CreateDefaultCustomer move;
    // the record receives the stored row. "record not found" when the row is gone.
    virtual Status Update(entities::Customer& customer) = 0;
    // Deletes the row unless it is (by then) the default customer; "record not found" when
    // nothing was deleted.
    virtual Status Delete(const Uuid& id) = 0;
    // Makes the customer the organization's only default, in one transaction serialised per
    // organization; "record not found" (and nothing changed) when the customer is not there.
    virtual Status SetAsDefault(const Uuid& customer_id, const Uuid& organization_id) = 0;
    virtual Result<entities::Customer> CreateDefaultCustomer(const Uuid& organization_id) = 0;
};

}  // namespace pos::processor
