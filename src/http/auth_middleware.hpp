#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "http/context.hpp"
#include "service/auth_service.hpp"

namespace pos::http {

class AuthMiddleware {
public:
    explicit AuthMiddleware(handler::AuthService& auth) : auth_(auth) {}

    // Verifies the bearer token, loads the stored user and puts its role, organization and id
    // into the request context.
    void RequireAuth(Context& c) const;
    HandlerFunc RequireAuthFunc() const {
        return [this](Context& c) { RequireAuth(c); };
    }
    // Admits only the listed roles, compared byte for byte; no hierarchy.
    static HandlerFunc RequireRole(std::vector<std::string> roles);
    static HandlerFunc RequireAdminOrManager() { return RequireRole({"admin", "manager"}); }
    static HandlerFunc RequireSuperAdmin() { return RequireRole({"superadmin"}); }

private:
    handler::AuthService& auth_;
};

}  // namespace pos::http
