#pragma once
#include <optional>

#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/login_throttle.hpp"
#include "processor/user_processor.hpp"
#include "validator/user_validator.hpp"

namespace pos::handler {

class Answer;

// The user endpoints; they answer the user record, the payload error or {"message"}, and the
// list in the envelope.
class UserHandler {
public:
    // `throttle` (may be null: nothing throttled) holds back guesses of the current password.
    explicit UserHandler(processor::UserProcessor& users, processor::LoginThrottle* throttle = nullptr)
        : users_(users), throttle_(throttle) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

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
    std::optional<Uuid> PathID(Answer& a);

    processor::UserProcessor& users_;
    validator::UserValidator validator_;
    processor::LoginThrottle* throttle_;
};

}  // namespace pos::handler
