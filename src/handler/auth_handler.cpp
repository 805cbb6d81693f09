#include "handler/auth_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/password_attempt.hpp"
#include "handler/reply.hpp"
#include "util/fiber.hpp"
#include "validator/validation.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "AuthHandler";

void ValidationFailed(Reply& r, std::string message) {
    r.ErrorBody(
        400, "validation_error", std::move(message),
        pos::Json{{"entity", "auth_handler"}, {"error_code", std::string(constants::kCodeMissingInput)}});
}

void Unauthorized(Reply& r, std::string message) { r.ErrorBody(401, "error", std::move(message)); }

}  // namespace

void AuthHandler::Login(http::Context& c) {
    Reply r(c, kHandler, "Login");
    auto req = binding::Bind<contract::LoginRequest>(c.request.body);
    if (!req) {
        r.LogError(&req.error(), "request binding failed");
        return ValidationFailed(r, "Invalid request body");
    }
    if (validator::IsBlank(req->email)) {
        r.LogError(nullptr, "email is required");
        return ValidationFailed(r, "Email is required");
    }
    if (validator::IsBlank(req->password)) {
        r.LogError(nullptr, "password is required");
        return ValidationFailed(r, "Password is required");
    }
    auto attempt = BeginPasswordAttempt(r, throttle_, processor::GuessScope::Login, req->email);
    if (!attempt) return;
    auto res = service_.Login(r.ctx(), *req);
    if (!res) {
        r.LogError(&res.error(), "Failed to login");
        // A login the database could not answer was no wrong password.
        if (!fiber::CurrentLocals().db_unavailable) attempt->Failed(r.ctx());
        return Unauthorized(r, res.error().Message());
    }
    attempt->Succeeded(r.ctx());
    r.ctx().log.Infof("{} -> Successfully logged in user = {}", r.Method(), req->email);
    r.Record(200, *res);
}

void AuthHandler::Logout(http::Context& c) {
    Reply r(c, kHandler, "Logout");
    auto token = ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        r.LogError(nullptr, "token is required");
        return Unauthorized(r, "Token is required");
    }
    if (auto ok = service_.Logout(r.ctx(), token); !ok) {
        r.LogError(&ok.error(), "Failed to logout");
        return Unauthorized(r, ok.error().Message());
    }
    r.LogInfo("Successfully logged out");
    r.Message("Successfully logged out");
}

void AuthHandler::RefreshToken(http::Context& c) {
    Reply r(c, kHandler, "RefreshToken");
    auto token = ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        r.LogError(nullptr, "token is required");
        return Unauthorized(r, "Token is required");
    }
    auto res = service_.RefreshToken(r.ctx(), token);
    if (!res) {
        r.LogError(&res.error(), "Failed to refresh token");
        return Unauthorized(r, res.error().Message());
    }
    r.ctx().log.Infof("{} -> Successfully refreshed token for user = {}", r.Method(), res->user.email);
    r.Record(200, *res);
}

void AuthHandler::ValidateOrProfile(http::Context& c, std::string_view method, std::string_view failure,
                                    std::string_view success) {
    Reply r(c, kHandler, method);
    auto token = ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        r.LogError(nullptr, "token is required");
        return Unauthorized(r, "Token is required");
    }
    auto user = service_.ValidateToken(r.ctx(), token);
    if (!user) {
        r.LogError(&user.error(), failure);
        return Unauthorized(r, user.error().Message());
    }
    r.ctx().log.Infof("{} -> {} = {}", r.Method(), success, user->email);
    r.Record(200, *user);
}

void AuthHandler::ValidateToken(http::Context& c) {
    ValidateOrProfile(c, "ValidateToken", "Failed to validate token",
                      "Successfully validated token for user");
}

void AuthHandler::GetProfile(http::Context& c) {
    ValidateOrProfile(c, "GetProfile", "Failed to get profile", "Successfully retrieved profile for user");
}

}  // namespace pos::handler
