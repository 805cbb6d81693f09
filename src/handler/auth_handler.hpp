#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/login_throttle.hpp"
#include "service/auth_service.hpp"

namespace pos::handler {

struct Op;

class AuthHandler {
public:
    // `throttle` (may be null: nothing throttled) holds back repeated wrong passwords.
    explicit AuthHandler(AuthService& service, processor::LoginThrottle* throttle = nullptr)
        : service_(service), throttle_(throttle) {}

    // Makes the slice and declares its routes; shares its AuthService with the guard.
    static void Mount(app::Wire& w);

    void Login(http::Context& c);
    void Logout(http::Context& c);
    void RefreshToken(http::Context& c);
    void ValidateToken(http::Context& c);
    void GetProfile(http::Context& c);

private:
    void ValidateOrProfile(http::Context& c, const Op& op, std::string_view success);
    AuthService& service_;
    processor::LoginThrottle* throttle_;
};

}  // namespace pos::handler
