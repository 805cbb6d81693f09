#pragma once
#include <optional>

#include "http/context.hpp"
#include "service/user_service.hpp"
#include "validator/user_validator.hpp"

namespace pos::handler {

class Reply;

// The user endpoints; they answer the user record, ErrorResponse or {"message"}, and the list
// in the envelope.
class UserHandler {
public:
    UserHandler(UserService& service, UserValidator& validator) : service_(service), validator_(validator) {}

    void CreateUser(http::Context& c);
    void ListUsers(http::Context& c);
    void GetUser(http::Context& c);
    void UpdateUser(http::Context& c);
    void DeleteUser(http::Context& c);
    void ActivateUser(http::Context& c);
    void DeactivateUser(http::Context& c);
    void ChangePassword(http::Context& c);

private:
    // Parses and checks the :id path value; answers and returns nullopt on failure.
    std::optional<Uuid> PathID(Reply& r);

    UserService& service_;
    UserValidator& validator_;
};

}  // namespace pos::handler
