#include "handler/user_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/password_attempt.hpp"
#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "UserHandler";

// A failed check names the validator and its code; the status comes from the code table.
void CheckFailed(Reply& r, const validator::ValidationError& v, std::string_view log_text,
                 const Error* err = nullptr) {
    r.LogError(err, log_text);
    r.ErrorBody(constants::HttpErrorMap(v.code).value_or(400), v.message, "",
                pos::Json{{"entity", "user_validator"}, {"error_code", v.code}});
}

void BindFailed(Reply& r, const Error& err) {
    std::string message = err.Is(binding::kColumnLimitTag) ? err.Message() : "Invalid request body";
    CheckFailed(r, {std::move(message), constants::kCodeMissingInput}, "request binding failed", &err);
}

void ServiceFailed(Reply& r, const Error& e, std::string_view log_text) {
    r.LogError(&e, log_text);
    // What the caller's role does not allow is refused in the role guard's words; the reason
    // stays in the log.
    if (e.Is(service::kNotPermittedTag))
        return r.ErrorBody(403, "auth_error", "Insufficient permissions",
                           pos::Json{{"entity", "auth_handler"}});
    r.ErrorBody(500, e.Message(), "");
}

// The record and its log line, which is only written out when info lines are kept.
void Answer(Reply& r, int status, const contract::UserResponse& user, std::string_view what) {
    if (logger::Enabled(logger::Level::Info))
        r.LogInfo(fmt::format("{} = {}", what, contract::Describe(user)));
    r.Record(status, user);
}

void Done(Reply& r, const Status& ok, std::string_view failure, std::string_view success,
          std::string message) {
    if (!ok) return ServiceFailed(r, ok.error(), failure);
    r.LogInfo(success);
    r.Message(std::move(message));
}

}  // namespace

std::optional<Uuid> UserHandler::PathID(Reply& r) {
    auto id = Uuid::Parse(r.http().Param("id"));
    if (!id) {
        CheckFailed(r, {"Invalid user ID", constants::kCodeMalformed}, "Invalid user ID");
        return std::nullopt;
    }
    if (auto bad = validator_.ValidateUserID(*id)) {
        CheckFailed(r, *bad, "user ID validation failed");
        return std::nullopt;
    }
    return id;
}

void UserHandler::CreateUser(http::Context& c) {
    Reply r(c, kHandler, "CreateUser");
    auto req = binding::Bind<contract::CreateUserRequest>(c.request.body);
    if (!req) return BindFailed(r, req.error());
    if (auto bad = validator_.ValidateCreateUserRequest(&*req))
        return CheckFailed(r, *bad, "request validation failed");
    auto user = service_.CreateUser(r.ctx(), *req);
    if (!user) return ServiceFailed(r, user.error(), "Failed to create user from service");
    Answer(r, 201, *user, "Successfully created user");
}

void UserHandler::ListUsers(http::Context& c) {
    Reply r(c, kHandler, "ListUsers");
    contract::ListUsersRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    if (auto role = c.Query("role"); !role.empty()) req.role = role;
    if (auto outlet = Uuid::Parse(c.Query("outlet_id"))) req.outlet_id = *outlet;
    if (auto active = util::ParseBool(c.Query("is_active"))) req.is_active = *active;
    if (auto bad = validator_.ValidateListUsersRequest(req))
        return CheckFailed(r, *bad, "request validation failed");
    auto list = service_.ListUsers(r.ctx(), req);
    if (!list) return ServiceFailed(r, list.error(), "Failed to list users from service");
    std::string success;
    if (logger::Enabled(logger::Level::Info))
        success = fmt::format("Successfully listed users = {}", contract::Describe(*list));
    r.Envelope(contract::Response::Success(json::RawOf(*list)), {}, success);
}

void UserHandler::GetUser(http::Context& c) {
    Reply r(c, kHandler, "GetUser");
    auto id = PathID(r);
    if (!id) return;
    auto user = service_.GetUserByID(r.ctx(), *id);
    if (!user) return ServiceFailed(r, user.error(), "Failed to get user from service");
    Answer(r, 200, *user, "Successfully retrieved user");
}

void UserHandler::UpdateUser(http::Context& c) {
    Reply r(c, kHandler, "UpdateUser");
    auto id = PathID(r);
    if (!id) return;
    auto req = binding::Bind<contract::UpdateUserRequest>(c.request.body);
    if (!req) return BindFailed(r, req.error());
    if (auto bad = validator_.ValidateUpdateUserRequest(&*req))
        return CheckFailed(r, *bad, "request validation failed");
    auto user = service_.UpdateUser(r.ctx(), *id, *req);
    if (!user) return ServiceFailed(r, user.error(), "Failed to update user from service");
    Answer(r, 200, *user, "Successfully updated user");
}

void UserHandler::DeleteUser(http::Context& c) {
    Reply r(c, kHandler, "DeleteUser");
    auto id = PathID(r);
    if (!id) return;
    Done(r, service_.DeleteUser(r.ctx(), *id), "Failed to delete user from service",
         "Successfully deleted user", "User deleted successfully");
}

void UserHandler::ActivateUser(http::Context& c) {
    Reply r(c, kHandler, "ActivateUser");
    auto id = PathID(r);
    if (!id) return;
    Done(r, service_.ActivateUser(r.ctx(), *id), "Failed to activate user from service",
         "Successfully activated user", "User activated successfully");
}

void UserHandler::DeactivateUser(http::Context& c) {
    Reply r(c, kHandler, "DeactivateUser");
    auto id = PathID(r);
    if (!id) return;
    Done(r, service_.DeactivateUser(r.ctx(), *id), "Failed to deactivate user from service",
         "Successfully deactivated user", "User deactivated successfully");
}

void UserHandler::ChangePassword(http::Context& c) {
    Reply r(c, kHandler, "ChangePassword");
    auto id = PathID(r);
    if (!id) return;
    auto req = binding::Bind<contract::ChangePasswordRequest>(c.request.body);
    if (!req) return BindFailed(r, req.error());
    if (auto bad = validator_.ValidateChangePasswordRequest(&*req))
        return CheckFailed(r, *bad, "request validation failed");
    auto attempt = BeginPasswordAttempt(r, throttle_, processor::GuessScope::Password, id->String());
    if (!attempt) return;
    auto changed = service_.ChangePassword(r.ctx(), *id, *req);
    if (!changed && changed.error().Is(processor::kWrongPasswordTag)) attempt->Failed(r.ctx());
    if (changed) attempt->Succeeded(r.ctx());
    Done(r, changed, "Failed to change password from service", "Successfully changed password",
         "Password changed successfully");
}

}  // namespace pos::handler
