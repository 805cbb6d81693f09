#include "handler/user_handler.hpp"

#include "constants/error_codes.hpp"
#include "util/parse.hpp"
#include "util/response_writer.hpp"

namespace pos::handler {
namespace {

void CheckFailed(http::Context& c, const validator::ValidationError& v) {
    contract::ErrorResponse body{v.message, "", Json{{"entity", "user_validator"}, {"error_code", v.code}}, 0};
    int status = constants::HttpErrorMap(v.code).value_or(400);
    body.code = status;
    util::WriteJson(c, status, body.ToJson());
}

void ServiceFailed(http::Context& c, const Error& e) {
    util::WriteJson(c, 500, contract::ErrorResponse{e.Message(), "", nullptr, 500}.ToJson());
}

void Message(http::Context& c, const char* text) {
    util::WriteJson(c, 200, contract::SuccessResponse{text, nullptr}.ToJson());
}

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

}  // namespace

std::optional<Uuid> UserHandler::PathID(http::Context& c, std::string_view method) {
    auto id = Uuid::Parse(c.Param("id"));
    if (!id) {
        Log(c).Errorf(nullptr, "UserHandler::{} -> Invalid user ID", method);
        CheckFailed(c, {"Invalid user ID", std::string(constants::kCodeMalformed)});
        return std::nullopt;
    }
    if (auto bad = validator_.ValidateUserID(*id)) {
        Log(c).Errorf(nullptr, "UserHandler::{} -> user ID validation failed", method);
        CheckFailed(c, *bad);
        return std::nullopt;
    }
    return id;
}

void UserHandler::CreateUser(http::Context& c) {
    auto req = binding::Bind<contract::CreateUserRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "UserHandler::CreateUser -> request binding failed");
        return CheckFailed(c, {"Invalid request body", std::string(constants::kCodeMissingInput)});
    }
    if (auto bad = validator_.ValidateCreateUserRequest(&*req)) {
        Log(c).Errorf(nullptr, "UserHandler::CreateUser -> request validation failed");
        return CheckFailed(c, *bad);
    }
    auto info = http::FromRequestContext(c.values);
    auto user = service_.CreateUser(info.OrganizationID, *req);
    if (!user) {
        Log(c).Errorf(user.error(), "UserHandler::CreateUser -> Failed to create user from service");
        return ServiceFailed(c, user.error());
    }
    if (logger::Enabled(logger::Level::Info))
        Log(c).Infof("UserHandler::CreateUser -> Successfully created user = {}", contract::Describe(*user));
    util::WriteJson(c, 201, user->ToJson());
}

void UserHandler::ListUsers(http::Context& c) {
    contract::ListUsersRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    if (auto role = c.Query("role"); !role.empty()) req.role = role;
    if (auto outlet = Uuid::Parse(c.Query("outlet_id"))) req.outlet_id = *outlet;
    if (auto active = util::ParseBool(c.Query("is_active"))) req.is_active = *active;
    if (auto bad = validator_.ValidateListUsersRequest(req)) {
        Log(c).Errorf(nullptr, "UserHandler::ListUsers -> request validation failed");
        return CheckFailed(c, *bad);
    }
    auto info = http::FromRequestContext(c.values);
    auto list = service_.ListUsers(info.OrganizationID, req);
    if (!list) {
        Log(c).Errorf(list.error(), "UserHandler::ListUsers -> Failed to list users from service");
        return ServiceFailed(c, list.error());
    }
    auto data = list->ToJson();
    if (logger::Enabled(logger::Level::Info))
        Log(c).Infof("UserHandler::ListUsers -> Successfully listed users = {}", contract::Describe(*list));
    util::HandleResponse(c, contract::Response::Success(std::move(data)), "UserHandler::ListUsers");
}

void UserHandler::GetUser(http::Context& c) {
    auto id = PathID(c, "GetUser");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    auto user = service_.GetUserByID(info.OrganizationID, *id);
    if (!user) {
        Log(c).Errorf(user.error(), "UserHandler::GetUser -> Failed to get user from service");
        return ServiceFailed(c, user.error());
    }
    if (logger::Enabled(logger::Level::Info))
        Log(c).Infof("UserHandler::GetUser -> Successfully retrieved user = {}", contract::Describe(*user));
    util::WriteJson(c, 200, user->ToJson());
}

void UserHandler::UpdateUser(http::Context& c) {
    auto id = PathID(c, "UpdateUser");
    if (!id) return;
    auto req = binding::Bind<contract::UpdateUserRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "UserHandler::UpdateUser -> request binding failed");
        return CheckFailed(c, {"Invalid request body", std::string(constants::kCodeMissingInput)});
    }
    if (auto bad = validator_.ValidateUpdateUserRequest(&*req)) {
        Log(c).Errorf(nullptr, "UserHandler::UpdateUser -> request validation failed");
        return CheckFailed(c, *bad);
    }
    auto info = http::FromRequestContext(c.values);
    auto user = service_.UpdateUser(info.OrganizationID, *id, *req);
    if (!user) {
        Log(c).Errorf(user.error(), "UserHandler::UpdateUser -> Failed to update user from service");
        return ServiceFailed(c, user.error());
    }
    if (logger::Enabled(logger::Level::Info))
        Log(c).Infof("UserHandler::UpdateUser -> Successfully updated user = {}", contract::Describe(*user));
    util::WriteJson(c, 200, user->ToJson());
}

void UserHandler::DeleteUser(http::Context& c) {
    auto id = PathID(c, "DeleteUser");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    if (auto ok = service_.DeleteUser(info.OrganizationID, *id); !ok) {
        Log(c).Errorf(ok.error(), "UserHandler::DeleteUser -> Failed to delete user from service");
        return ServiceFailed(c, ok.error());
    }
    Log(c).Info("UserHandler::DeleteUser -> Successfully deleted user");
    Message(c, "User deleted successfully");
}

void UserHandler::ActivateUser(http::Context& c) {
    auto id = PathID(c, "ActivateUser");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    if (auto ok = service_.ActivateUser(info.OrganizationID, *id); !ok) {
        Log(c).Errorf(ok.error(), "UserHandler::ActivateUser -> Failed to activate user from service");
        return ServiceFailed(c, ok.error());
    }
    Log(c).Info("UserHandler::ActivateUser -> Successfully activated user");
    Message(c, "User activated successfully");
}

void UserHandler::DeactivateUser(http::Context& c) {
    auto id = PathID(c, "DeactivateUser");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    if (auto ok = service_.DeactivateUser(info.OrganizationID, *id); !ok) {
        Log(c).Errorf(ok.error(), "UserHandler::DeactivateUser -> Failed to deactivate user from service");
        return ServiceFailed(c, ok.error());
    }
    Log(c).Info("UserHandler::DeactivateUser -> Successfully deactivated user");
    Message(c, "User deactivated successfully");
}

void UserHandler::ChangePassword(http::Context& c) {
    auto id = PathID(c, "ChangePassword");
    if (!id) return;
    auto req = binding::Bind<contract::ChangePasswordRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "UserHandler::ChangePassword -> request binding failed");
        return CheckFailed(c, {"Invalid request body", std::string(constants::kCodeMissingInput)});
    }
    if (auto bad = validator_.ValidateChangePasswordRequest(&*req)) {
        Log(c).Errorf(nullptr, "UserHandler::ChangePassword -> request validation failed");
        return CheckFailed(c, *bad);
    }
    auto info = http::FromRequestContext(c.values);
    if (auto ok = service_.ChangePassword(info.OrganizationID, *id, *req); !ok) {
        Log(c).Errorf(ok.error(), "UserHandler::ChangePassword -> Failed to change password from service");
        return ServiceFailed(c, ok.error());
    }
    Log(c).Info("UserHandler::ChangePassword -> Successfully changed password");
    Message(c, "Password changed successfully");
}

}  // namespace pos::handler
