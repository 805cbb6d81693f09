/*
 * Abstract access to organizations, outlets and users, so that processors depend on these
 * interfaces and not on the SQL behind them. Failures come back through Status or Result. Reads
 * and writes by id take no organization, so a processor serving one organization compares the
 * row's own organization before using it, as the product code does with products and categories.
 * The ForUpdate reads belong inside a transaction, before the write they protect.
 */
#pragma once
// What processors need from the tenant tables.
#include <optional>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/tenant.hpp"
#include "util/error.hpp"
// The stock repository reads outlets in its own statements and finds their table through here.
#include "repository/tenant_tables.hpp"

namespace pos::processor {

// One page of a listing together with the size of the whole. `rows` is bounded by the limit asked
// for, while `total` is what a caller needs to work out the number of pages.
template <class E>
struct ListResult {
    std::vector<E> rows;
    int64_t total = 0;
};

// Create and Update take the entity by non-const reference, so an implementation may write values
// back into it.
class OrganizationRepository {
public:
    virtual ~OrganizationRepository() = default;
    virtual Status Create(entities::Organization& org) = 0;
    virtual Result<entities::Organization> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::Organization> GetByIDForUpdate(const Uuid& id) = 0;
    virtual Result<entities::Organization> GetWithOutlets(const Uuid& id) = 0;
    virtual Result<std::vector<entities::Organization>> GetByPlanType(const std::string& plan_type) = 0;
    // Takes only the id and the new plan, so a caller need not load and rewrite the whole
    // organization.
    virtual Status UpdatePlanType(const Uuid& id, const std::string& plan_type) = 0;
    virtual Status Update(entities::Organization& org) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Filters are combined, and `offset` counts rows, not pages, so callers convert a page number
    // first.
    virtual Result<ListResult<entities::Organization>> List(const db::Filters& filters, int64_t limit,
                                                            int64_t offset) = 0;
    virtual Result<entities::Organization> GetByEmail(const std::string& email) = 0;
};

class OutletRepository {
public:
    virtual ~OutletRepository() = default;
    virtual Status Create(entities::Outlet& outlet) = 0;
    virtual Result<entities::Outlet> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::Outlet> GetByIDForUpdate(const Uuid& id) = 0;
    virtual Result<entities::Outlet> GetWithOrders(const Uuid& id) = 0;
    // Not paged: product creation relies on it to give each outlet a stock row and treats an empty
    // list as an error.
    virtual Result<std::vector<entities::Outlet>> GetByOrganizationID(const Uuid& organization_id) = 0;
    virtual Result<ListResult<entities::Outlet>> GetByOrganizationIDWithPagination(
        const Uuid& organization_id, int64_t limit, int64_t offset) = 0;
    virtual Status Update(entities::Outlet& outlet) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Changes the flag by id alone, without a loaded outlet.
    virtual Status UpdateActiveStatus(const Uuid& id, bool active) = 0;
    virtual Result<ListResult<entities::Outlet>> List(const db::Filters& filters, int64_t limit,
                                                      int64_t offset) = 0;
};

class UserRepository {
public:
    virtual ~UserRepository() = default;
    virtual Status Create(entities::User& user) = 0;
    virtual Result<entities::User> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::User> GetByIDForUpdate(const Uuid& id) = 0;
    virtual Result<entities::User> GetByEmail(const std::string& email) = 0;
    virtual Result<std::vector<entities::User>> GetByOrganizationID(const Uuid& organization_id) = 0;
    // Takes a role but no organization, unlike the two reads around it, so the result is not tied
    // to one organization by its arguments.
    virtual Result<std::vector<entities::User>> GetByRole(const std::string& role) = 0;
    virtual Result<std::vector<entities::User>> GetActiveUsers(const Uuid& organization_id) = 0;
    virtual Status Update(entities::User& user) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // A new password, and a deactivation, end every token issued before: they raise the user's
    // token version.
    virtual Status UpdatePassword(const Uuid& id, const std::string& password_hash) = 0;
    virtual Status UpdateActiveStatus(const Uuid& id, bool active) = 0;
    virtual Result<ListResult<entities::User>> List(const db::Filters& filters, int64_t limit,
                                                    int64_t offset) = 0;
};

}  // namespace pos::processor
