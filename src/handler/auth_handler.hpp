/*
 * Declares the handler for login and token requests, which keeps no state between requests beyond
 * a reference to its service.
 */
#pragma once
#include "http/context.hpp"
#include "service/auth_service.hpp"

namespace pos::handler {

class AuthHandler {
public:
    explicit AuthHandler(AuthService& service) : service_(service) {}
    void Login(http::Context& c);
    void Logout(http::Context& c);
    void RefreshToken(http::Context& c);
    void ValidateToken(http::Context& c);
    void GetProfile(http::Context& c);

private:
    void ValidateOrProfile(http::Context& c, std::string_view method, std::string_view failure,
                           std::string_view success);
    // Not owned: the service must outlive the handler.
    AuthService& service_;
};

}  // namespace pos::handler
