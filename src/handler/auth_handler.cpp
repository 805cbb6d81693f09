#include "handler/auth_handler.hpp"

#include "util/binding.hpp"
#include "util/response_writer.hpp"
#include "validator/validation.hpp"

namespace pos::handler {
namespace {

void ValidationFailed(http::Context& c, const char* message) {
    util::WriteJson(
        c, 400,
        contract::ErrorResponse{"validation_error", message, Json{{"entity", "auth_handler"}, {"error_code", "303"}},
                                400}
            .ToJson());
}

void Unauthorized(http::Context& c, const std::string& message) {
    util::WriteJson(c, 401, contract::ErrorResponse{"error", message, nullptr, 401}.ToJson());
}

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

}  // namespace

void AuthHandler::Login(http::Context& c) {
    auto req = binding::Bind<contract::LoginRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "AuthHandler::Login -> request binding failed");
        return ValidationFailed(c, "Invalid request body");
    }
    if (validator::IsBlank(req->email)) {
        Log(c).Errorf(nullptr, "AuthHandler::Login -> email is required");
        return ValidationFailed(c, "Email is required");
    }
    if (validator::IsBlank(req->password)) {
        Log(c).Errorf(nullptr, "AuthHandler::Login -> password is required");
        return ValidationFailed(c, "Password is required");
    }
    auto res = service_.Login(*req);
    if (!res) {
        Log(c).Errorf(res.error(), "AuthHandler::Login -> Failed to login");
        return Unauthorized(c, res.error().Message());
    }
    Log(c).Infof("AuthHandler::Login -> Successfully logged in user = {}", req->email);
    util::WriteJson(c, 200, res->ToJson());
}

void AuthHandler::Logout(http::Context& c) {
    auto token = ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        Log(c).Errorf(nullptr, "AuthHandler::Logout -> token is required");
        return Unauthorized(c, "Token is required");
    }
    if (auto ok = service_.Logout(token); !ok) {
        Log(c).Errorf(ok.error(), "AuthHandler::Logout -> Failed to logout");
        return Unauthorized(c, ok.error().Message());
    }
    Log(c).Info("AuthHandler::Logout -> Successfully logged out");
    util::WriteJson(c, 200, contract::SuccessResponse{"Successfully logged out", nullptr}.ToJson());
}

void AuthHandler::RefreshToken(http::Context& c) {
    auto token = ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        Log(c).Errorf(nullptr, "AuthHandler::RefreshToken -> token is required");
        return Unauthorized(c, "Token is required");
    }
    auto res = service_.RefreshToken(token);
    if (!res) {
        Log(c).Errorf(res.error(), "AuthHandler::RefreshToken -> Failed to refresh token");
        return Unauthorized(c, res.error().Message());
    }
    Log(c).Infof("AuthHandler::RefreshToken -> Successfully refreshed token for user = {}", res->user.email);
    util::WriteJson(c, 200, res->ToJson());
}

void AuthHandler::ValidateOrProfile(http::Context& c, std::string_view method, std::string_view failure,
                                    std::string_view success) {
    auto token = ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        Log(c).Errorf(nullptr, "AuthHandler::{} -> token is required", method);
        return Unauthorized(c, "Token is required");
    }
    auto user = service_.ValidateToken(token);
    if (!user) {
        Log(c).Errorf(user.error(), "AuthHandler::{} -> {}", method, failure);
        return Unauthorized(c, user.error().Message());
    }
    Log(c).Infof("AuthHandler::{} -> {} = {}", method, success, user->email);
    util::WriteJson(c, 200, user->ToJson());
}

void AuthHandler::ValidateToken(http::Context& c) {
    ValidateOrProfile(c, "ValidateToken", "Failed to validate token", "Successfully validated token for user");
}

void AuthHandler::GetProfile(http::Context& c) {
    ValidateOrProfile(c, "GetProfile", "Failed to get profile", "Successfully retrieved profile for user");
}

}  // namespace pos::handler
