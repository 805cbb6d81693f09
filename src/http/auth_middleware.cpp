/*
 * Guards the handler chain by bearer token and by role. RequireAuth writes the stored user's role,
 * organization and id into the request's values and goes on; the handlers made by RequireRole read
 * that role, so they have to come later in the chain. Both turn a request away through Refuse,
 * which writes the answer and stops the chain.
 */
#include "http/auth_middleware.hpp"

#include "http/legacy_body.hpp"
#include "http/problem.hpp"

namespace pos::http {
namespace {

void Refuse(Context& c, int status, const char* message, std::string_view code) {
    const ErrorKind kind = status == 401 ? ErrorKind::Unauthenticated : ErrorKind::Forbidden;
    // A true result means the answer is already written and only the abort remains. Otherwise the
    // legacy body is written, which carries message but not code.
    if (ProblemAnswered(c, Problem(kind, code, message), kind)) return c.Abort();
    c.Write(status, PayloadFailure("auth_error", message, Json{{"entity", "auth_handler"}}, status));
    c.Abort();
}

}  // namespace

void AuthMiddleware::RequireAuth(Context& c) const {
    // The request's own context is taken once, after this guard has written who is calling;
    // until then the guard works with the caller as the headers describe it.
    const pos::Ctx before{FromRequestContext(c.values), logger::ContextLogger(LogFields(c.values)),
                          c.deadline};
    auto token = handler::ExtractBearerToken(c.Header("Authorization"));
    if (token.empty()) {
        before.log.Errorf(nullptr, "AuthMiddleware::RequireAuth -> Missing authorization token");
        return Refuse(c, 401, "Authorization token is required", "missing_token");
    }
    auto user = auth_.ValidateToken(before, token);
    if (!user) {
        before.log.Errorf(user.error(), "AuthMiddleware::RequireAuth -> Invalid token");
        return Refuse(c, 401, "Invalid or expired token", "invalid_token");
    }
    c.values.Set(keys::UserRole, user->role);
    c.values.Set(keys::OrganizationIDKey, user->organization_id.String());
    c.values.Set(keys::UserID, user->id.String());
    // RequestCtx is built on its first call and then kept, so that call must follow the three Set
    // calls; made earlier, it would fix a context without the caller's ids.
    c.RequestCtx().log.Infof("AuthMiddleware::RequireAuth -> User authenticated: {}", user->email);
    c.Next();
}

HandlerFunc AuthMiddleware::RequireRole(std::vector<std::string> roles) {
    return [roles = std::move(roles)](Context& c) {
        auto role = c.values.GetOr(keys::UserRole);
        // role is a view into c.values, which later handlers may change, so it is not used after
        // Next. An empty list refuses everyone.
        for (const auto& allowed : roles) {
            if (role == allowed) {
                c.Next();
                return;
            }
        }
        Refuse(c, 403, "Insufficient permissions", "insufficient_permissions");
    };
}

}  // namespace pos::http
