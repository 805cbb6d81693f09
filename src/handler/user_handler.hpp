#pragma once
#include <optional>

#include "http/context.hpp"
#include "processor/login_throttle.hpp"
#include "service/user_service.hpp"
#include "validator/user_validator.hpp"

namespace pos::handler {

class Reply;

// The user endpoints; they answer the user record, ErrorResponse or {"message"}, and the list
// in the envelope.
class UserHandler {
public:
    // `throttle` (may be null: nothing throttled) holds back guesses of the current password.
    UserHandler(UserService& service, UserValidator& validator, processor::LoginThrottle* throttle = nullptr)
        : service_(service), validator_(validator), throttle_(throttle) {}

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
    processor::LoginThrottle* throttle_;
};

}  // namespace pos::handler
