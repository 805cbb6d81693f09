/*
 * Declares the user checks as an interface in pos::handler and its implementation in
 * pos::validator, along with the role test. An empty Check means the input passed; otherwise it
 * carries a message and a code.
 */
#pragma once
#include "contract/user_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

// The three checks that take a pointer accept null and answer it as a missing body; the list and
// id checks take references.
class UserValidator {
public:
    virtual ~UserValidator() = default;
    virtual validator::Check ValidateCreateUserRequest(const contract::CreateUserRequest* req) const = 0;
    virtual validator::Check ValidateUpdateUserRequest(const contract::UpdateUserRequest* req) const = 0;
    virtual validator::Check ValidateListUsersRequest(const contract::ListUsersRequest& req) const = 0;
    virtual validator::Check ValidateChangePasswordRequest(
        const contract::ChangePasswordRequest* req) const = 0;
    virtual validator::Check ValidateUserID(const Uuid& id) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

// A free function, so a role can be tested without a validator object.
bool IsUserRole(std::string_view role);

class UserValidatorImpl final : public handler::UserValidator {
public:
    Check ValidateCreateUserRequest(const contract::CreateUserRequest* req) const override;
    Check ValidateUpdateUserRequest(const contract::UpdateUserRequest* req) const override;
    Check ValidateListUsersRequest(const contract::ListUsersRequest& req) const override;
    Check ValidateChangePasswordRequest(const contract::ChangePasswordRequest* req) const override;
    Check ValidateUserID(const Uuid& id) const override;
};

}  // namespace pos::validator
