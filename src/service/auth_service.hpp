#pragma once
#include <chrono>
#include <string>

#include "contract/user_contract.hpp"
#include "entities/tenant.hpp"
#include "util/ctx.hpp"

namespace pos::handler {

// Apart from Login, each operation takes the bare token, as ExtractBearerToken returns it, without
// the "Bearer" prefix.
class AuthService {
public:
    virtual ~AuthService() = default;
    virtual Result<contract::LoginResponse> Login(const Ctx& ctx, const contract::LoginRequest& req) = 0;
    virtual Status Logout(const Ctx& ctx, const std::string& token) = 0;
    virtual Result<contract::LoginResponse> RefreshToken(const Ctx& ctx, const std::string& token) = 0;
    // The stored user the token names, when it is still active.
    virtual Result<contract::UserResponse> ValidateToken(const Ctx& ctx, const std::string& token) = 0;
};

// "Bearer <token>" split at single spaces: exactly two parts, the first exactly "Bearer".
std::string ExtractBearerToken(std::string_view authorization);

}  // namespace pos::handler

namespace pos::service {

// Where the authentication finds its users. It comes before there is a caller: these look in
// every organization. Test doubles stand in for the user processor here.
class UserDirectory {
public:
    virtual ~UserDirectory() = default;
    virtual Result<entities::User> GetUserByEmail(const Ctx& ctx, const std::string& email) = 0;
    virtual Result<entities::User> GetUserByIDInAnyOrganization(const Ctx& ctx, const Uuid& id) = 0;
};

// The token payload, in key order.
struct Claims {
    Uuid user_id;
    std::string email;
    std::string role;
    Uuid organization_id;
    std::string iss = "brivel-pos";
    std::string sub;
    int64_t exp = 0;
    int64_t nbf = 0;
    int64_t iat = 0;
    // The user's token version at issue; a token without it counts as version 0.
    int64_t token_version = 0;

    OrderedJson ToJson() const;
    static Result<Claims> FromJson(const Json& payload);
};

class AuthServiceImpl final : public handler::AuthService {
public:
    // Makes the stand-in hash of unknown e-mails (one bcrypt hashing).
    AuthServiceImpl(UserDirectory& users, std::string secret,
                    std::chrono::seconds lifetime = std::chrono::hours(24));

    Result<contract::LoginResponse> Login(const Ctx& ctx, const contract::LoginRequest& req) override;
    Status Logout(const Ctx& ctx, const std::string& token) override;
    Result<contract::LoginResponse> RefreshToken(const Ctx& ctx, const std::string& token) override;
    Result<contract::UserResponse> ValidateToken(const Ctx& ctx, const std::string& token) override;

    // A signed token with its expiry, so that Issue can report the time without parsing the token
    // again.
    struct Generated {
        std::string token;
        TimePoint expires_at;
    };
    Result<Generated> GenerateToken(const entities::User& user) const;
    Result<Claims> ParseToken(const std::string& token) const;

private:
    static uint64_t NextInstance();
    Result<contract::LoginResponse> Issue(const entities::User& user) const;

    UserDirectory& users_;
    std::string secret_;
    std::chrono::seconds lifetime_;
    // A login for an e-mail nobody has is compared with this, so that it takes as long as one
    // with a wrong password: the answer's timing does not tell which e-mails are registered.
    std::string unknown_user_hash_;
    uint64_t instance_ = NextInstance();  // tells apart the tokens each instance has verified
};

}  // namespace pos::service
