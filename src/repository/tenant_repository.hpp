#pragma once
// The tenant tables read and written by id, e-mail or organization: sign-up, the superadmin's
// routes and tools, the token-version raises. Tenant-scoped reads go through repository::Scoped.
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/query.hpp"
#include "entities/tenant.hpp"
#include "processor/list_result.hpp"
#include "repository/tenant_tables.hpp"
#include "util/error.hpp"

namespace pos::repository {

class OrganizationRepository {
public:
    explicit OrganizationRepository(db::Pool& db) : db_(db) {}
    Status Create(entities::Organization& org);
    Result<entities::Organization> GetByID(const Uuid& id);
    // The row locked until the surrounding transaction ends.
    Result<entities::Organization> GetByIDForUpdate(const Uuid& id);
    Result<entities::Organization> GetWithOutlets(const Uuid& id);
    Result<std::vector<entities::Organization>> GetByPlanType(const std::string& plan_type);
    Status UpdatePlanType(const Uuid& id, const std::string& plan_type);
    Status Update(entities::Organization& org);
    Status Delete(const Uuid& id);
    Result<processor::ListResult<entities::Organization>> List(const db::Filters& filters, int64_t limit,
                                                               int64_t offset);
    Result<entities::Organization> GetByEmail(const std::string& email);

private:
    db::Pool& db_;
};

class OutletRepository {
public:
    explicit OutletRepository(db::Pool& db) : db_(db) {}
    Status Create(entities::Outlet& outlet);
    Result<entities::Outlet> GetByID(const Uuid& id);
    // The row locked until the surrounding transaction ends.
    Result<entities::Outlet> GetByIDForUpdate(const Uuid& id);
    Result<entities::Outlet> GetWithOrders(const Uuid& id);
    Result<std::vector<entities::Outlet>> GetByOrganizationID(const Uuid& organization_id);
    Result<processor::ListResult<entities::Outlet>> GetByOrganizationIDWithPagination(
        const Uuid& organization_id, int64_t limit, int64_t offset);
    Status Update(entities::Outlet& outlet);
    Status Delete(const Uuid& id);
    Status UpdateActiveStatus(const Uuid& id, bool active);
    Result<processor::ListResult<entities::Outlet>> List(const db::Filters& filters, int64_t limit,
                                                         int64_t offset);

private:
    db::Pool& db_;
};

class UserRepository {
public:
    explicit UserRepository(db::Pool& db) : db_(db) {}
    Status Create(entities::User& user);
    Result<entities::User> GetByID(const Uuid& id);
    // The row locked until the surrounding transaction ends.
    Result<entities::User> GetByIDForUpdate(const Uuid& id);
    Result<entities::User> GetByEmail(const std::string& email);
    Result<std::vector<entities::User>> GetByOrganizationID(const Uuid& organization_id);
    Result<std::vector<entities::User>> GetByRole(const std::string& role);
    Result<std::vector<entities::User>> GetActiveUsers(const Uuid& organization_id);
    Status Update(entities::User& user);
    Status Delete(const Uuid& id);
    // A new password, and a deactivation, end every token issued before: they raise the user's
    // token version.
    Status UpdatePassword(const Uuid& id, const std::string& password_hash);
    Status UpdateActiveStatus(const Uuid& id, bool active);
    Result<processor::ListResult<entities::User>> List(const db::Filters& filters, int64_t limit,
                                                       int64_t offset);

private:
    db::Pool& db_;
};

}  // namespace pos::repository
