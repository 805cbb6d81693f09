#pragma once
#include <optional>

#include "contract/user_contract.hpp"
#include "entities/tenant.hpp"
#include "models/user_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the user and authentication services need from the processor. `scope` is the caller's
// organization: a user outside it is answered as missing. No scope means any organization
// (used by authentication, which has no caller yet).
class UserProcessor {
public:
    virtual ~UserProcessor() = default;
    virtual Result<models::User> CreateUser(const std::optional<Uuid>& scope, const models::CreateUserRequest& req) = 0;
    virtual Result<models::User> GetUserByID(const std::optional<Uuid>& scope, const Uuid& id) = 0;
    virtual Result<models::User> GetUserByEmail(const std::string& email) = 0;
    virtual Result<entities::User> GetUserEntityByEmail(const std::string& email) = 0;
    virtual Result<std::pair<std::vector<models::User>, int64_t>> ListUsers(const Uuid& organization_id,
                                                                            int64_t page, int64_t limit) = 0;
    virtual Result<models::User> UpdateUser(const std::optional<Uuid>& scope, const Uuid& id,
                                            const models::UpdateUserRequest& req) = 0;
    virtual Status DeleteUser(const std::optional<Uuid>& scope, const Uuid& id) = 0;
    virtual Status ActivateUser(const std::optional<Uuid>& scope, const Uuid& id) = 0;
    virtual Status DeactivateUser(const std::optional<Uuid>& scope, const Uuid& id) = 0;
    virtual Status ChangePassword(const std::optional<Uuid>& scope, const Uuid& id,
                                  const models::ChangePasswordRequest& req) = 0;
};

}  // namespace pos::service

namespace pos::handler {

class UserService {
public:
    virtual ~UserService() = default;
    virtual Result<contract::UserResponse> CreateUser(const Uuid& scope, const contract::CreateUserRequest& req) = 0;
    virtual Result<contract::UserResponse> GetUserByID(const Uuid& scope, const Uuid& id) = 0;
    virtual Result<contract::UserResponse> GetUserByEmail(const std::string& email) = 0;
    virtual Result<contract::ListUsersResponse> ListUsers(const Uuid& scope, const contract::ListUsersRequest& req) = 0;
    virtual Result<contract::UserResponse> UpdateUser(const Uuid& scope, const Uuid& id,
                                                      const contract::UpdateUserRequest& req) = 0;
    virtual Status DeleteUser(const Uuid& scope, const Uuid& id) = 0;
    virtual Status ActivateUser(const Uuid& scope, const Uuid& id) = 0;
    virtual Status DeactivateUser(const Uuid& scope, const Uuid& id) = 0;
    virtual Status ChangePassword(const Uuid& scope, const Uuid& id, const contract::ChangePasswordRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

contract::UserResponse ToUserResponse(const models::User& u);

class UserServiceImpl final : public handler::UserService {
public:
    explicit UserServiceImpl(UserProcessor& users) : users_(users) {}
    Result<contract::UserResponse> CreateUser(const Uuid& scope, const contract::CreateUserRequest& req) override;
    Result<contract::UserResponse> GetUserByID(const Uuid& scope, const Uuid& id) override;
    Result<contract::UserResponse> GetUserByEmail(const std::string& email) override;
    Result<contract::ListUsersResponse> ListUsers(const Uuid& scope, const contract::ListUsersRequest& req) override;
    Result<contract::UserResponse> UpdateUser(const Uuid& scope, const Uuid& id,
                                              const contract::UpdateUserRequest& req) override;
    Status DeleteUser(const Uuid& scope, const Uuid& id) override;
    Status ActivateUser(const Uuid& scope, const Uuid& id) override;
    Status DeactivateUser(const Uuid& scope, const Uuid& id) override;
    Status ChangePassword(const Uuid& scope, const Uuid& id, const contract::ChangePasswordRequest& req) override;

private:
    UserProcessor& users_;
};

}  // namespace pos::service
