#pragma once
#include "db/pool.hpp"
#include "processor/tenant_repositories.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::repository {

class OrganizationRepositoryImpl final : public processor::OrganizationRepository {
public:
    explicit OrganizationRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Organization& org) override;
    Result<entities::Organization> GetByID(const Uuid& id) override;
    Result<entities::Organization> GetByIDForUpdate(const Uuid& id) override;
    Result<entities::Organization> GetWithOutlets(const Uuid& id) override;
    Result<std::vector<entities::Organization>> GetByPlanType(const std::string& plan_type) override;
    Status UpdatePlanType(const Uuid& id, const std::string& plan_type) override;
    Status Update(entities::Organization& org) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::Organization>> List(const db::Filters& filters, int64_t limit,
                                                               int64_t offset) override;
    Result<entities::Organization> GetByEmail(const std::string& email) override;

private:
    db::Pool& db_;
};

class OutletRepositoryImpl final : public processor::OutletRepository {
public:
    explicit OutletRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Outlet& outlet) override;
    Result<entities::Outlet> GetByID(const Uuid& id) override;
    Result<entities::Outlet> GetByIDForUpdate(const Uuid& id) override;
    Result<entities::Outlet> GetWithOrders(const Uuid& id) override;
    Result<std::vector<entities::Outlet>> GetByOrganizationID(const Uuid& organization_id) override;
    Result<processor::ListResult<entities::Outlet>> GetByOrganizationIDWithPagination(
        const Uuid& organization_id, int64_t limit, int64_t offset) override;
    Status Update(entities::Outlet& outlet) override;
    Status Delete(const Uuid& id) override;
    Status UpdateActiveStatus(const Uuid& id, bool active) override;
    Result<processor::ListResult<entities::Outlet>> List(const db::Filters& filters, int64_t limit,
                                                         int64_t offset) override;

private:
    db::Pool& db_;
};

class UserRepositoryImpl final : public processor::UserRepository {
public:
    explicit UserRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::User& user) override;
    Result<entities::User> GetByID(const Uuid& id) override;
    Result<entities::User> GetByIDForUpdate(const Uuid& id) override;
    Result<entities::User> GetByEmail(const std::string& email) override;
    Result<std::vector<entities::User>> GetByOrganizationID(const Uuid& organization_id) override;
    Result<std::vector<entities::User>> GetByRole(const std::string& role) override;
    Result<std::vector<entities::User>> GetActiveUsers(const Uuid& organization_id) override;
    Status Update(entities::User& user) override;
    Status Delete(const Uuid& id) override;
    Status UpdatePassword(const Uuid& id, const std::string& password_hash) override;
    Status UpdateActiveStatus(const Uuid& id, bool active) override;
    Result<processor::ListResult<entities::User>> List(const db::Filters& filters, int64_t limit,
                                                       int64_t offset) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
