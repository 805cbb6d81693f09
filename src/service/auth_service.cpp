/*
 * Issues signed login tokens and turns them back into users. Login checks the password and hands
 * the user to Issue, which wraps GenerateToken's result in the response. Later calls pass through
 * ParseToken, which takes the claims from a per-thread cache of verified tokens or verifies the
 * signature itself. ValidateToken then loads the stored user again, so a deactivation or a raised
 * token version counts even when the token was cached. RefreshToken is that same validation
 * followed by Issue, while Logout only parses the token.
 */
#include "service/auth_service.hpp"

#include <atomic>

#include "util/jwt.hpp"
#include "util/password.hpp"

namespace pos::handler {

// An empty result stands for every malformed header: "Bearer abc" gives "abc", but "bearer abc"
// and "Bearer" with two spaces before the token give nothing. "Bearer " with nothing after it is
// empty too, so callers need just one check.
std::string ExtractBearerToken(std::string_view authorization) {
    auto sp = authorization.find(' ');
    if (sp == std::string_view::npos) return {};
    std::string_view first = authorization.substr(0, sp), second = authorization.substr(sp + 1);
    if (first != "Bearer" || second.find(' ') != std::string_view::npos) return {};
    return std::string(second);
}

}  // namespace pos::handler

namespace pos::service {

OrderedJson Claims::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["user_id"] = user_id.String();
    j["email"] = email;
    j["role"] = role;
    j["organization_id"] = organization_id.String();
    j["iss"] = iss;
    j["sub"] = sub;
    j["exp"] = exp;
    j["nbf"] = nbf;
    j["iat"] = iat;
    j["token_version"] = token_version;
    return j;
}

// A missing or null key keeps the default from Claims. Text of the wrong type fails the whole
// payload, whereas a number of the wrong type is passed over and keeps its default.
Result<Claims> Claims::FromJson(const Json& p) {
    Claims c;
    auto text = [&](const char* key, std::string& out) -> bool {
        auto it = p.find(key);
        if (it == p.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    auto uuid = [&](const char* key, Uuid& out) -> bool {
        std::string s;
        if (!text(key, s)) return false;
        // Empty text counts as absent and leaves the id at its default; only non-empty text that
        // does not parse is an error.
        if (s.empty()) return true;
        auto u = Uuid::Parse(s);
        if (!u) return false;
        out = *u;
        return true;
    };
    auto number = [&](const char* key, int64_t& out) {
        auto it = p.find(key);
        // Reading through double accepts integer and fractional JSON numbers alike; a fraction is
        // cut off, so 12.9 becomes 12.
        if (it != p.end() && it->is_number()) out = static_cast<int64_t>(it->get<double>());
    };
    if (!uuid("user_id", c.user_id) || !text("email", c.email) || !text("role", c.role) ||
        !uuid("organization_id", c.organization_id) || !text("iss", c.iss) || !text("sub", c.sub))
        return Fail("invalid token");
    number("exp", c.exp);
    number("nbf", c.nbf);
    number("iat", c.iat);
    number("token_version", c.token_version);
    return c;
}

AuthServiceImpl::AuthServiceImpl(UserDirectory& users, std::string secret, std::chrono::seconds lifetime)
    : users_(users), secret_(std::move(secret)), lifetime_(lifetime) {
    // Of random text nobody knows, at the cost every stored hash has. Should hashing fail, the
    // hash stays empty and an unknown e-mail is merely answered sooner.
    if (auto hash = util::HashPassword(Uuid::NewV4().String() + Uuid::NewV4().String()))
        unknown_user_hash_ = std::move(*hash);
}

Result<AuthServiceImpl::Generated> AuthServiceImpl::GenerateToken(const entities::User& user) const {
    auto now = json::Now();
    auto expires = now + lifetime_;
    auto secs = [](TimePoint t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    Claims c;
    c.user_id = user.id;
    c.email = user.email;
    c.role = user.role;
    c.organization_id = user.organization_id;
    c.sub = user.id.String();
    c.exp = secs(expires);
    c.nbf = secs(now);
    c.iat = secs(now);
    // Ties the token to the user's present version: one issued at version 3 is refused by
    // ValidateToken once the stored user is at 4.
    c.token_version = user.token_version;
    auto token = util::jwt::Sign(c.ToJson(), secret_, "HS256");
    if (!token) return std::unexpected(token.error());
    return Generated{std::move(*token), expires};
}

namespace {

// Tokens this thread has verified lately, with their claims: the same bytes under the same key
// verify the same way, so only their time window is checked again.
class VerifiedTokens {
public:
    static constexpr size_t kMaxEntries = 64;
    // Longer tokens are not kept and get verified on each use. With kMaxEntries this bounds the
    // cached token text to 64 * 4096 bytes, 256 KiB, per thread.
    static constexpr size_t kMaxToken = 4096;

    struct Entry {
        uint64_t owner;  // the service instance, and so the key
        size_t hash;
        std::string token;
        Claims claims;
        util::jwt::Window window;
    };
    // The pointer leads into entries_, so it holds only until the next Put, which may reallocate
    // the vector or overwrite the slot. The hash is a cheap first filter; the full token
    // comparison decides, so a hash collision cannot return another token's claims.
    const Entry* Find(uint64_t owner, std::string_view token) const {
        const size_t h = std::hash<std::string_view>{}(token);
        for (const auto& e : entries_)
            if (e.hash == h && e.owner == owner && e.token == token) return &e;
        return nullptr;
    }
    void Put(uint64_t owner, std::string_view token, const Claims& claims, util::jwt::Window window) {
        if (token.size() > kMaxToken) return;
        Entry e{owner, std::hash<std::string_view>{}(token), std::string(token), claims, window};
        if (entries_.size() < kMaxEntries) {
            entries_.push_back(std::move(e));
        } else {
            // Once full, the slots are reused in order of insertion: the 65th token replaces slot
            // 0, the 66th slot 1, and after slot 63 it wraps round.
            entries_[next_] = std::move(e);
            next_ = (next_ + 1) % kMaxEntries;
        }
    }

private:
    std::vector<Entry> entries_;
    size_t next_ = 0;
};

// One cache per thread needs no lock; the price is that each thread verifies a token once for
// itself.
thread_local VerifiedTokens t_verified;

Error InvalidToken(const Error& cause) {
    return Error::Wrap("invalid token", cause).As(ErrorKind::Unauthenticated, "invalid_token");
}
Error Deactivated() { return errors::Unauthenticated("user account is deactivated", "user_deactivated"); }

}  // namespace

// The cache outlives any one service, so its entries are keyed by a number that is not handed out
// twice, unlike an object's address. A new instance with another secret thus cannot match entries
// left by an earlier one.
uint64_t AuthServiceImpl::NextInstance() {
    static std::atomic<uint64_t> next{0};
    return ++next;
}

Result<Claims> AuthServiceImpl::ParseToken(const std::string& token) const {
    const double now = util::jwt::NowSeconds();
    if (const auto* known = t_verified.Find(instance_, token)) {
        // The signature cannot change, but time moves on: a token cached while valid must still be
        // refused after it expires.
        if (auto in = util::jwt::CheckWindow(known->window, now); !in) return std::unexpected(in.error());
        return known->claims;
    }
    auto payload = util::jwt::Verify(token, secret_, now);
    if (!payload) return std::unexpected(payload.error());
    auto claims = Claims::FromJson(*payload);
    // Only tokens that passed both the signature check and the claims parsing are cached, so
    // failures are worked out afresh each time.
    if (claims) t_verified.Put(instance_, token, *claims, util::jwt::WindowOf(*payload));
    return claims;
}

Result<contract::LoginResponse> AuthServiceImpl::Issue(const entities::User& user) const {
    auto generated = GenerateToken(user);
    if (!generated) return std::unexpected(Error::Wrap("failed to generate token", generated.error()));
    return contract::LoginResponse{std::move(generated->token), json::FormatTimeLocal(generated->expires_at),
                                   user};
}

Result<contract::LoginResponse> AuthServiceImpl::Login(const Ctx& ctx, const contract::LoginRequest& req) {
    auto user = users_.GetUserByEmail(ctx, req.email);
    if (!user) {
        if (errors::IsRecordNotFound(user.error())) util::ComparePassword(unknown_user_hash_, req.password);
        return Fail(errors::Unauthenticated("invalid credentials", "invalid_credentials"));
    }
    if (!user->is_active) return Fail(Deactivated());
    if (!util::ComparePassword(user->password_hash, req.password))
        return Fail(errors::Unauthenticated("invalid credentials", "invalid_credentials"));
    return Issue(*user);
}

Status AuthServiceImpl::Logout(const Ctx&, const std::string& token) {
    if (auto claims = ParseToken(token); !claims) return Fail(InvalidToken(claims.error()));
    return {};
}

Result<contract::LoginResponse> AuthServiceImpl::RefreshToken(const Ctx& ctx, const std::string& token) {
    // The new token is built from the user just loaded, not from the old claims, so it carries the
    // current role and e-mail.
    auto user = ValidateToken(ctx, token);
    if (!user) return std::unexpected(user.error());
    return Issue(*user);
}

Result<contract::UserResponse> AuthServiceImpl::ValidateToken(const Ctx& ctx, const std::string& token) {
    auto claims = ParseToken(token);
    if (!claims) return Fail(InvalidToken(claims.error()));
    auto user = users_.GetUserByIDInAnyOrganization(ctx, claims->user_id);
    if (!user) {  // already "user not found: ..."
        // Only a missing user makes the token invalid. Other lookup failures pass through
        // unchanged, so that a storage error is not reported as a bad token.
        if (!errors::IsRecordNotFound(user.error())) return std::unexpected(user.error());
        return Fail(user.error().As(ErrorKind::Unauthenticated, "invalid_token"));
    }
    if (!user->is_active) return Fail(Deactivated());
    // Raised by a new password, a role change or a deactivation since the token was issued.
    if (claims->token_version != user->token_version)
        return Fail(InvalidToken(Error("token has been revoked")));
    return user;
}

}  // namespace pos::service
