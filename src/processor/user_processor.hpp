#pragma once
#include <functional>
#include <string_view>

#include "db/pool.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/user_service.hpp"

namespace pos::processor {

class UserProcessorImpl final : public service::UserProcessor {
public:
    // The pool runs an update's read and write in one transaction.
    UserProcessorImpl(db::Pool& db, UserRepository& users, OrganizationRepository& organizations,
                      OutletRepository& outlets)
        : db_(db), users_(users), organizations_(organizations), outlets_(outlets) {}

    Result<entities::User> CreateUser(const Ctx& ctx, const contract::CreateUserRequest& req) override;
    Result<entities::User> GetUserByID(const Ctx& ctx, const Uuid& id) override;
    Result<contract::ListUsersResponse> ListUsers(const Ctx& ctx, int64_t page, int64_t limit) override;
    Result<entities::User> UpdateUser(const Ctx& ctx, const Uuid& id,
                                      const contract::UpdateUserRequest& req) override;
    Status DeleteUser(const Ctx& ctx, const Uuid& id) override;
    Status ActivateUser(const Ctx& ctx, const Uuid& id) override;
    Status DeactivateUser(const Ctx& ctx, const Uuid& id) override;
    Status ChangePassword(const Ctx& ctx, const Uuid& id,
                          const contract::ChangePasswordRequest& req) override;
    Result<entities::User> GetUserByEmail(const Ctx& ctx, const std::string& email) override;
    Result<entities::User> GetUserByIDInAnyOrganization(const Ctx& ctx, const Uuid& id) override;

private:
    // The stored user, or "user not found: ..." (also for a user of another organization).
    Result<entities::User> Load(const Ctx& ctx, const Uuid& id, bool lock = false);
    Status CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id);
    // Loads and locks the caller's user `id`, checks the caller may manage it (and, unless
    // `self_refused` is empty, refuses with it when it is the caller), then runs `write`.
    Status Manage(const Ctx& ctx, const Uuid& id, std::string_view self_refused,
                  const std::function<Status()>& write);

    db::Pool& db_;
    UserRepository& users_;
    OrganizationRepository& organizations_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
