#pragma once
#include <functional>
#include <string_view>

#include "contract/user_contract.hpp"
#include "db/pool.hpp"
#include "repository/tenant_repository.hpp"
#include "service/auth_service.hpp"

namespace pos::processor {

// The organization's users; a user of another organization is not found. The role rules
// (who may manage whom, and give which role) are refused as Forbidden.
class UserProcessor final : public service::UserDirectory {
public:
    // The repository holds the statements that raise a user's token version.
    UserProcessor(db::Pool& db, repository::UserRepository& users) : db_(db), users_(users) {}

    Result<entities::User> CreateUser(const Ctx& ctx, const contract::CreateUserRequest& req);
    Result<entities::User> GetUserByID(const Ctx& ctx, const Uuid& id);
    Result<contract::ListUsersResponse> ListUsers(const Ctx& ctx, int64_t page, int64_t limit);
    Result<entities::User> UpdateUser(const Ctx& ctx, const Uuid& id, const contract::UpdateUserRequest& req);
    Status DeleteUser(const Ctx& ctx, const Uuid& id);
    Status ActivateUser(const Ctx& ctx, const Uuid& id);
    Status DeactivateUser(const Ctx& ctx, const Uuid& id);
    Status ChangePassword(const Ctx& ctx, const Uuid& id, const contract::ChangePasswordRequest& req);

    Result<entities::User> GetUserByEmail(const Ctx& ctx, const std::string& email) override;
    Result<entities::User> GetUserByIDInAnyOrganization(const Ctx& ctx, const Uuid& id) override;

private:
    // The caller's user, or "user not found: ..." (also for a user of another organization).
    Result<entities::User> Load(const Ctx& ctx, const Uuid& id, bool lock = false);
    Status CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id);
    // Loads and locks the caller's user `id`, checks the caller may manage it (and, unless
    // `self_refused` is empty, refuses with it when it is the caller), then runs `write`.
    Status Manage(const Ctx& ctx, const Uuid& id, std::string_view self_refused,
                  const std::function<Status()>& write);

    db::Pool& db_;
    repository::UserRepository& users_;
};

}  // namespace pos::processor
