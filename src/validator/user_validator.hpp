/*
 * Declares the request checks for users, which return nullopt for acceptable input and otherwise
 * the first failure.
 */
#pragma once
#include "contract/user_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

bool IsUserRole(std::string_view role);

class UserValidator {
public:
    // A null request is allowed and reported as a missing body.
    Check ValidateCreateUserRequest(const contract::CreateUserRequest* req) const;
    Check ValidateUpdateUserRequest(const contract::UpdateUserRequest* req) const;
    Check ValidateListUsersRequest(const contract::ListUsersRequest& req) const;
    Check ValidateChangePasswordRequest(const contract::ChangePasswordRequest* req) const;
    Check ValidateUserID(const Uuid& id) const;
};

}  // namespace pos::validator
