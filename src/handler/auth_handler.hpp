#pragma once
#include "http/context.hpp"
#include "processor/login_throttle.hpp"
#include "service/auth_service.hpp"

namespace pos::handler {

class AuthHandler {
public:
    // `throttle` (may be null: nothing throttled) holds back repeated wrong passwords.
    explicit AuthHandler(AuthService& service, processor::LoginThrottle* throttle = nullptr)
        : service_(service), throttle_(throttle) {}
    void Login(http::Context& c);
    void Logout(http::Context& c);
    void RefreshToken(http::Context& c);
    void ValidateToken(http::Context& c);
    void GetProfile(http::Context& c);

private:
    void ValidateOrProfile(http::Context& c, std::string_view method, std::string_view failure,
                           std::string_view success);
    AuthService& service_;
    processor::LoginThrottle* throttle_;
};

}  // namespace pos::handler
