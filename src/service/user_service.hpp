/*
 * Sets out user management as two interfaces with one class between them. A call arrives through
 * UserService with contract types, UserServiceImpl implements it, and the UserProcessor it refers
 * to is its way to the stored users. Reads and writes of one user come back from the processor as
 * entities and leave the service as contract responses, while operations with nothing to return
 * carry only a Status.
 */
#pragma once
#include <optional>

#include "contract/user_contract.hpp"
#include "entities/tenant.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// Carried by the processor's refusals of what the caller's role does not allow (managing an
// admin, giving a higher role, changing one's own role, removing oneself): answered as the
// role guard answers.
inline constexpr std::string_view kNotPermittedTag = "not_permitted";

// What the user and authentication services need from the processor. A user outside the
// caller's organization is answered as missing.
class UserProcessor {
public:
    virtual ~UserProcessor() = default;
    virtual Result<entities::User> CreateUser(const Ctx& ctx, const contract::CreateUserRequest& req) = 0;
    virtual Result<entities::User> GetUserByID(const Ctx& ctx, const Uuid& id) = 0;
    // Already answers in the contract's list type, unlike the single-user calls, and takes page
    // and limit as plain numbers where the service's method takes the whole request.
    virtual Result<contract::ListUsersResponse> ListUsers(const Ctx& ctx, int64_t page, int64_t limit) = 0;
    virtual Result<entities::User> UpdateUser(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateUserRequest& req) = 0;
    virtual Status DeleteUser(const Ctx& ctx, const Uuid& id) = 0;
    virtual Status ActivateUser(const Ctx& ctx, const Uuid& id) = 0;
    virtual Status DeactivateUser(const Ctx& ctx, const Uuid& id) = 0;
    virtual Status ChangePassword(const Ctx& ctx, const Uuid& id,
                                  const contract::ChangePasswordRequest& req) = 0;

    // Authentication comes before there is a caller: these look in every organization.
    virtual Result<entities::User> GetUserByEmail(const Ctx& ctx, const std::string& email) = 0;
    // Has the same signature as GetUserByID but not its organization limit, so swapping one for
    // the other still compiles. Using this one on behalf of a signed-in caller would reach users
    // of other organizations.
    virtual Result<entities::User> GetUserByIDInAnyOrganization(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Declared in the handler namespace, so code there can depend on this interface without naming the
// implementation or the processor. A changed signature here must be changed in UserServiceImpl
// too, where override makes a mismatch fail to compile.
class UserService {
public:
    virtual ~UserService() = default;
    virtual Result<contract::UserResponse> CreateUser(const Ctx& ctx,
                                                      const contract::CreateUserRequest& req) = 0;
    virtual Result<contract::UserResponse> GetUserByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<contract::ListUsersResponse> ListUsers(const Ctx& ctx,
                                                          const contract::ListUsersRequest& req) = 0;
    virtual Result<contract::UserResponse> UpdateUser(const Ctx& ctx, const Uuid& id,
                                                      const contract::UpdateUserRequest& req) = 0;
    virtual Status DeleteUser(const Ctx& ctx, const Uuid& id) = 0;
    virtual Status ActivateUser(const Ctx& ctx, const Uuid& id) = 0;
    virtual Status DeactivateUser(const Ctx& ctx, const Uuid& id) = 0;
    virtual Status ChangePassword(const Ctx& ctx, const Uuid& id,
                                  const contract::ChangePasswordRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class UserServiceImpl final : public handler::UserService {
public:
    // Stores a reference and takes no ownership: the processor must outlive the service.
    explicit UserServiceImpl(UserProcessor& users) : users_(users) {}
    Result<contract::UserResponse> CreateUser(const Ctx& ctx,
                                              const contract::CreateUserRequest& req) override;
    Result<contract::UserResponse> GetUserByID(const Ctx& ctx, const Uuid& id) override;
    Result<contract::ListUsersResponse> ListUsers(const Ctx& ctx,
                                                  const contract::ListUsersRequest& req) override;
    Result<contract::UserResponse> UpdateUser(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateUserRequest& req) override;
    Status DeleteUser(const Ctx& ctx, const Uuid& id) override;
    Status ActivateUser(const Ctx& ctx, const Uuid& id) override;
    Status DeactivateUser(const Ctx& ctx, const Uuid& id) override;
    Status ChangePassword(const Ctx& ctx, const Uuid& id,
                          const contract::ChangePasswordRequest& req) override;

private:
    // The only state held; being a reference, it cannot be pointed at another processor later.
    UserProcessor& users_;
};

}  // namespace pos::service
