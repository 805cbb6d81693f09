/*
 * Serves login, logout, token refresh and token lookup under /auth. Mount builds the repository,
 * user processor, auth service and handler in that order, since each takes a reference to the one
 * before, and the Wire owns them. A request builds an Answer from its Op constant, checks its
 * input and passes the service's result to that Answer. The group hangs off r.v1 rather than
 * r.authed, so the handlers that need a bearer token read it themselves, and login works without
 * one.
 */
#include "handler/auth_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "handler/password_attempt.hpp"
#include "processor/user_processor.hpp"
#include "repository/tenant_repository.hpp"
#include "util/fiber.hpp"
#include "validator/validation.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "AuthHandler";
constexpr std::string_view kEntity = "auth_handler";  // named in a request check's details

// Successes log their own line, naming the user.
constexpr Op kLogin{kHandler, "Login", Family::Auth, {}, kEntity, "Failed to login", {}};
constexpr Op kLogout{
    kHandler, "Logout", Family::Auth, {}, kEntity, "Failed to logout", "Successfully logged out"};
constexpr Op kRefresh{kHandler, "RefreshToken", Family::Auth, {}, kEntity, "Failed to refresh token", {}};
constexpr Op kValidate{kHandler, "ValidateToken", Family::Auth, {}, kEntity, "Failed to validate token", {}};
constexpr Op kProfile{kHandler, "GetProfile", Family::Auth, {}, kEntity, "Failed to get profile", {}};

// The error carries two codes: the check code kMissing with the field's name, and the legacy
// kCodeMissingInput.
Error Missing(std::string message, std::string field) {
    return errors::Invalid(std::move(message), check_code::kMissing, std::move(field))
        .WithLegacy(constants::kCodeMissingInput);
}

// The bearer token, or empty after answering its absence.
std::string Token(Answer& a) {
    auto token = ExtractBearerToken(a.http().Header("Authorization"));
    if (token.empty())
        a.Fail(errors::Unauthenticated("Token is required", "token_required"), "token is required");
    return token;
}

}  // namespace

void AuthHandler::Mount(app::Wire& w) {
    auto& repo = w.Own<repository::UserRepository>(w.db);
    auto& users = w.Own<processor::UserProcessor>(w.db, repo);
    auto& auth = w.Own<service::AuthServiceImpl>(users, w.config.jwt.token.Secret);
    w.Share<AuthService>(auth);
    auto* h = &w.Own<AuthHandler>(auth, w.Shared<processor::LoginThrottle>());
    // The lambda copies the pointer h, so it holds no reference to Mount's locals. Inside it
    // http::Op hides handler::Op, the struct behind the constants above.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        auto group = r.v1.Group("/auth");
        group.POST("/login", Op(h, &AuthHandler::Login));
        group.POST("/logout", Op(h, &AuthHandler::Logout));
        group.POST("/refresh", Op(h, &AuthHandler::RefreshToken));
        group.GET("/validate", Op(h, &AuthHandler::ValidateToken));
        group.GET("/profile", Op(h, &AuthHandler::GetProfile));
    });
}

void AuthHandler::Login(http::Context& c) {
    Answer a(c, kLogin);
    auto req = a.Bind<contract::LoginRequest>("Invalid request body");
    if (!req) return;
    if (validator::IsBlank(req->email))
        return a.Fail(Missing("Email is required", "email"), "email is required");
    if (validator::IsBlank(req->password))
        return a.Fail(Missing("Password is required", "password"), "password is required");
    // Opened only after both blank checks, so an incomplete request never counts as a guess, and
    // before the service sees the password, so a refused attempt ends here. The attempt is tied to
    // the email as the client sent it.
    auto attempt = BeginPasswordAttempt(a, throttle_, processor::GuessScope::Login, req->email);
    if (!attempt) return;
    auto res = service_.Login(a.ctx(), *req);
    if (res) {
        attempt->Succeeded(a.ctx());
        a.LogInfo(fmt::format("Successfully logged in user = {}", req->email));
    } else if (!fiber::CurrentLocals().db_unavailable) {
        attempt->Failed(a.ctx());  // a login the database could not answer was no wrong password
    }
    a(res);
}

void AuthHandler::Logout(http::Context& c) {
    Answer a(c, kLogout);
    auto token = Token(a);
    if (token.empty()) return;
    OrderedJson data = OrderedJson::object();
    data["message"] = "Successfully logged out";
    a(service_.Logout(a.ctx(), token), data);
}

void AuthHandler::RefreshToken(http::Context& c) {
    Answer a(c, kRefresh);
    auto token = Token(a);
    if (token.empty()) return;
    auto res = service_.RefreshToken(a.ctx(), token);
    // The email comes out of the result, so it is read only on success; a failure goes straight to
    // the Answer.
    if (res) a.LogInfo(fmt::format("Successfully refreshed token for user = {}", res->user.email));
    a(res);
}

// Both routes run the same token check and answer with the user it yields; they differ only in the
// Op and the log text. With "Successfully validated token for user" the line logged is that text,
// " = " and the email.
void AuthHandler::ValidateOrProfile(http::Context& c, const Op& op, std::string_view success) {
    Answer a(c, op);
    auto token = Token(a);
    if (token.empty()) return;
    auto user = service_.ValidateToken(a.ctx(), token);
    if (user) a.LogInfo(fmt::format("{} = {}", success, user->email));
    a(user);
}

void AuthHandler::ValidateToken(http::Context& c) {
    ValidateOrProfile(c, kValidate, "Successfully validated token for user");
}

void AuthHandler::GetProfile(http::Context& c) {
    ValidateOrProfile(c, kProfile, "Successfully retrieved profile for user");
}

}  // namespace pos::handler
