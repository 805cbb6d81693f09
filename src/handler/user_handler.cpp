/*
 * Serves user management and password changes. Mount builds the repository, the processor and the
 * handler, and fetches the shared login throttle. Each request makes an Answer for its operation,
 * parses and checks its input, calls the processor, and ends in Record for a user, Message for a
 * plain confirmation, or the Answer itself for a listing. A password change also opens an attempt
 * with the throttle before the processor runs and reports the outcome before answering.
 */
#include "handler/user_handler.hpp"

#include <algorithm>

#include "handler/answer.hpp"
#include "handler/password_attempt.hpp"
#include "repository/tenant_repository.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "UserHandler";
constexpr std::string_view kEntity = "user_validator";  // named in a request check's details

// Successes with a record log it themselves; those with a message log the op's line.
constexpr Op kCreate{
    kHandler, "CreateUser", Family::Payload, {}, kEntity, "Failed to create user from service", {}, 201};
constexpr Op kList{
    kHandler, "ListUsers", Family::PayloadListing, {}, kEntity, "Failed to list users from service", {}};
constexpr Op kGet{kHandler, "GetUser", Family::Payload, {}, kEntity, "Failed to get user from service", {}};
constexpr Op kUpdate{
    kHandler, "UpdateUser", Family::Payload, {}, kEntity, "Failed to update user from service", {}};
constexpr Op kDelete{kHandler,
                     "DeleteUser",
                     Family::Payload,
                     {},
                     kEntity,
                     "Failed to delete user from service",
                     "Successfully deleted user"};
constexpr Op kActivate{kHandler,
                       "ActivateUser",
                       Family::Payload,
                       {},
                       kEntity,
                       "Failed to activate user from service",
                       "Successfully activated user"};
constexpr Op kDeactivate{kHandler,
                         "DeactivateUser",
                         Family::Payload,
                         {},
                         kEntity,
                         "Failed to deactivate user from service",
                         "Successfully deactivated user"};
constexpr Op kChangePassword{kHandler,
                             "ChangePassword",
                             Family::Payload,
                             {},
                             kEntity,
                             "Failed to change password from service",
                             "Successfully changed password"};

// The record, or the error; the record's log line is only written out when info lines are kept.
void Record(Answer& a, const Result<contract::UserResponse>& user, std::string_view what) {
    // The result is described only once it is known to hold a user; a failed one has no record to
    // read and goes straight to the answer below.
    if (user && logger::Enabled(logger::Level::Info))
        a.LogInfo(fmt::format("{} = {}", what, contract::Describe(*user)));
    a(user);
}

// For operations that return no record. The confirmation is built before the outcome is looked at,
// and the Status handed over with it tells success from failure.
void Message(Answer& a, const Status& done, std::string_view message) {
    OrderedJson data = OrderedJson::object();
    data["message"] = message;
    a(done, data);
}

}  // namespace

void UserHandler::Mount(app::Wire& w) {
    // Built from the bottom up, since the processor takes the repository and the handler takes the
    // processor. The throttle is obtained through Shared, not made here, because its counts are
    // useful only if other password checks can use the same object.
    auto& repo = w.Own<repository::UserRepository>(w.db);
    auto* h = &w.Own<UserHandler>(w.Own<processor::UserProcessor>(w.db, repo),
                                  w.Shared<processor::LoginThrottle>());
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // The password route sits on the group without the role guard, so any caller the
        // authenticated group lets in can reach it. The other seven routes need admin_or_manager.
        auto all = r.authed.Group("/users");
        auto managed = all.Group("", {r.admin_or_manager});
        managed.POST("", Op(h, &UserHandler::CreateUser));
        managed.GET("", Op(h, &UserHandler::ListUsers));
        managed.GET("/:id", Op(h, &UserHandler::GetUser));
        managed.PUT("/:id", Op(h, &UserHandler::UpdateUser));
        managed.DELETE("/:id", Op(h, &UserHandler::DeleteUser));
        managed.PUT("/:id/activate", Op(h, &UserHandler::ActivateUser));
        managed.PUT("/:id/deactivate", Op(h, &UserHandler::DeactivateUser));
        all.PUT("/:id/password", Op(h, &UserHandler::ChangePassword));
    });
}

// Parses the id and then validates it. Either step answers the request itself when it fails, so an
// empty result means the caller must return without writing again.
std::optional<Uuid> UserHandler::PathID(Answer& a) {
    auto id = a.PathID("id", "Invalid user ID");
    if (!id || !a.Check(validator_.ValidateUserID(*id), "user ID validation failed")) return std::nullopt;
    return id;
}

void UserHandler::CreateUser(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateUserRequest>("Invalid request body");
    // The validator takes a pointer, so the body is unwrapped and its address passed. This is
    // valid only because the test for an empty req comes first.
    if (!req || !a.Check(validator_.ValidateCreateUserRequest(&*req))) return;
    Record(a, users_.CreateUser(a.ctx(), *req), "Successfully created user");
}

void UserHandler::ListUsers(http::Context& c) {
    Answer a(c, kList);
    contract::ListUsersRequest req;
    ReadPage(c, req);
    if (auto role = c.Query("role"); !role.empty()) req.role = role;
    if (auto outlet = Uuid::Parse(c.Query("outlet_id"))) req.outlet_id = *outlet;
    if (auto active = util::ParseBool(c.Query("is_active"))) req.is_active = *active;
    if (!a.Check(validator_.ValidateListUsersRequest(req))) return;
    // Brings the page and limit into range after the check: a page below 1 becomes 1, a limit
    // below 1 becomes 10 and one above 100 becomes 100. So page 0 with limit 250 would ask for
    // page 1 with 100 users, while a limit of 25 stays as it is.
    const int64_t page = std::max<int64_t>(req.page, 1);
    const int64_t limit = req.limit < 1 ? 10 : std::min<int64_t>(req.limit, 100);
    auto list = users_.ListUsers(a.ctx(), page, limit);
    if (list && logger::Enabled(logger::Level::Info))
        a.LogInfo(fmt::format("Successfully listed users = {}", contract::Describe(*list)));
    a(list);
}

void UserHandler::GetUser(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    Record(a, users_.GetUserByID(a.ctx(), *id), "Successfully retrieved user");
}

void UserHandler::UpdateUser(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateUserRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateUpdateUserRequest(&*req))) return;
    Record(a, users_.UpdateUser(a.ctx(), *id, *req), "Successfully updated user");
}

void UserHandler::DeleteUser(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    Message(a, users_.DeleteUser(a.ctx(), *id), "User deleted successfully");
}

void UserHandler::ActivateUser(http::Context& c) {
    Answer a(c, kActivate);
    auto id = PathID(a);
    if (!id) return;
    Message(a, users_.ActivateUser(a.ctx(), *id), "User activated successfully");
}

void UserHandler::DeactivateUser(http::Context& c) {
    Answer a(c, kDeactivate);
    auto id = PathID(a);
    if (!id) return;
    Message(a, users_.DeactivateUser(a.ctx(), *id), "User deactivated successfully");
}

void UserHandler::ChangePassword(http::Context& c) {
    Answer a(c, kChangePassword);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::ChangePasswordRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateChangePasswordRequest(&*req))) return;
    // Opened only after the id and body have passed their checks, so a malformed request never
    // reaches the throttle. The subject is the id from the path, which means attempts are counted
    // against the account whose password is being changed, not against the caller.
    auto attempt = BeginPasswordAttempt(a, throttle_, processor::GuessScope::Password, id->String());
    if (!attempt) return;
    auto changed = users_.ChangePassword(a.ctx(), *id, *req);
    // Only a wrong password is reported as a failed guess. Any other error, such as a failing
    // database, reports neither outcome, so it does not count against the user.
    if (!changed && changed.error().Is(processor::kWrongPasswordTag)) attempt->Failed(a.ctx());
    if (changed) attempt->Succeeded(a.ctx());
    // Comes after the throttle has been told, and handles both outcomes: the same Status yields
    // either the confirmation or the error.
    Message(a, changed, "Password changed successfully");
}

}  // namespace pos::handler
