#pragma once
#include "processor/tenant_repositories.hpp"
#include "service/user_service.hpp"

namespace pos::processor {

models::User ToUserModel(const entities::User& u);

class UserProcessorImpl final : public service::UserProcessor {
public:
    UserProcessorImpl(UserRepository& users, OrganizationRepository& organizations, OutletRepository& outlets)
        : users_(users), organizations_(organizations), outlets_(outlets) {}

    Result<models::User> CreateUser(const std::optional<Uuid>& scope, const models::CreateUserRequest& req) override;
    Result<models::User> GetUserByID(const std::optional<Uuid>& scope, const Uuid& id) override;
    Result<models::User> GetUserByEmail(const std::string& email) override;
    Result<entities::User> GetUserEntityByEmail(const std::string& email) override;
    Result<std::pair<std::vector<models::User>, int64_t>> ListUsers(const Uuid& organization_id, int64_t page,
                                                                    int64_t limit) override;
    Result<models::User> UpdateUser(const std::optional<Uuid>& scope, const Uuid& id,
                                    const models::UpdateUserRequest& req) override;
    Status DeleteUser(const std::optional<Uuid>& scope, const Uuid& id) override;
    Status ActivateUser(const std::optional<Uuid>& scope, const Uuid& id) override;
    Status DeactivateUser(const std::optional<Uuid>& scope, const Uuid& id) override;
    Status ChangePassword(const std::optional<Uuid>& scope, const Uuid& id,
                          const models::ChangePasswordRequest& req) override;

private:
    // The stored user, or "user not found: ..." (also for a user of another organization).
    Result<entities::User> Load(const std::optional<Uuid>& scope, const Uuid& id);
    Status CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id);

    UserRepository& users_;
    OrganizationRepository& organizations_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
