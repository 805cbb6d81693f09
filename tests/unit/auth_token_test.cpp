/*
 * Checks how a request proves who it comes from: taking the token out of the header, signing and
 * verifying it, the claims issued for a user, and password hashing. The signing tests hand Verify
 * the current time as a number of seconds, so both ends of a token's life are tested at fixed
 * instants. The claims test goes through the auth service instead and compares with the real
 * clock. Error messages and user JSON are mostly compared as whole text, so a changed word or an
 * added field fails here.
 */
#include <gtest/gtest.h>

#include "service/auth_service.hpp"
#include "util/jwt.hpp"
#include "util/password.hpp"

using namespace pos;

// A refusal is an empty token, the same for a missing header and a malformed one. The scheme is
// case-sensitive, and a second blank counts against the header just as an extra word does.
TEST(BearerTest, ExactlyTwoPartsFirstExactlyBearer) {
    struct Case {
        const char* header;
        const char* token;
    } cases[] = {{"Bearer abc.def.ghi", "abc.def.ghi"},
                 {"bearer abc", ""},
                 {"Bearer", ""},
                 {"Bearer  abc", ""},
                 {"Bearer abc extra", ""},
                 {"", ""},
                 {"Bearer ", ""},
                 {"Basic abc", ""},
                 {"BEARER abc", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(handler::ExtractBearerToken(c.header), c.token) << "'" << c.header << "'";
}

TEST(JwtTest, SignsAndVerifiesHmacFamilyOnly) {
    // The token is valid from 1000 up to but not including 2000, so 1500 below lies well inside.
    OrderedJson payload = {{"user_id", "x"}, {"exp", 2000}, {"nbf", 1000}};
    for (const char* alg : {"HS256", "HS384", "HS512"}) {
        auto token = util::jwt::Sign(payload, "secret", alg);
        ASSERT_TRUE(token.has_value());
        EXPECT_TRUE(util::jwt::Verify(*token, "secret", 1500).has_value()) << alg;
        auto other = util::jwt::Verify(*token, "other-secret", 1500);
        ASSERT_FALSE(other.has_value());
        EXPECT_EQ(other.error().Message(), "token signature is invalid: signature is invalid");
    }
    auto token = *util::jwt::Sign(payload, "secret");
    // The expiry second itself is already too late: at exactly 2000 the token is expired.
    EXPECT_EQ(util::jwt::Verify(token, "secret", 2000).error().Message(),
              "token has invalid claims: token is expired");
    // The time may carry a fraction, and half a second before nbf is still too early.
    EXPECT_EQ(util::jwt::Verify(token, "secret", 999.5).error().Message(),
              "token has invalid claims: token is not valid yet");
    EXPECT_FALSE(util::jwt::Verify("abc.def", "secret", 1500).has_value());

    // Same payload under other algorithms: the key is never handed out.
    std::string body = util::jwt::Base64UrlEncode(json::Dump(payload));
    // These tokens end in a dot with an empty signature. The message has to name the algorithm,
    // which shows that the refusal came from the header and not from a signature that failed to
    // match. "HS999" resembles the accepted family but is not in it.
    for (const char* alg : {"none", "RS256", "HS999", ""}) {
        // Doubled braces are fmt's escape for single ones, giving {"alg":"none","typ":"JWT"}.
        std::string header = util::jwt::Base64UrlEncode(fmt::format(R"({{"alg":"{}","typ":"JWT"}})", alg));
        auto r = util::jwt::Verify(header + "." + body + ".", "secret", 1500);
        ASSERT_FALSE(r.has_value()) << alg;
        EXPECT_NE(r.error().Message().find(std::string("unexpected signing method: ") + alg),
                  std::string::npos)
            << r.error().Message();
    }
}

TEST(JwtTest, RefusesATokenWithoutExpiry) {
    // An exp that is null counts as missing, with the same message as one that is not there.
    for (OrderedJson payload :
         {OrderedJson{{"user_id", "x"}, {"nbf", 1000}}, OrderedJson{{"exp", nullptr}}}) {
        auto r = util::jwt::Verify(*util::jwt::Sign(payload, "secret"), "secret", 1500);
        ASSERT_FALSE(r.has_value()) << payload.dump();
        EXPECT_EQ(r.error().Message(),
                  "token has invalid claims: token is missing required claim: exp claim is required");
    }
}

namespace {
// Each lookup fails, so the claims test can pass only if issuing and parsing a token do not depend
// on finding the user.
class NoUsers final : public service::UserDirectory {
    Result<entities::User> GetUserByEmail(const Ctx&, const std::string&) override { return Fail("x"); }
    Result<entities::User> GetUserByIDInAnyOrganization(const Ctx&, const Uuid&) override {
        return Fail("x");
    }
};
}  // namespace

TEST(JwtTest, ClaimsInOrderWithWholeSecondTimes) {
    NoUsers users;
    service::AuthServiceImpl auth(users, "secret");
    entities::User u;
    u.id = Uuid::NewV4();
    u.organization_id = Uuid::NewV4();
    u.email = "a@b.co";
    u.role = "manager";
    u.token_version = 7;
    // Taken before the token is made, so it gives a lower bound for the expiry checked below.
    auto before = json::Now();
    auto g = auth.GenerateToken(u);
    ASSERT_TRUE(g.has_value());
    // A token is header.payload.signature. This drops the header, and the next line cuts at the
    // following dot to leave the payload.
    auto parts = g->token.substr(g->token.find('.') + 1);
    auto payload = *util::jwt::Base64UrlDecode(parts.substr(0, parts.find('.')));
    // The ordered type keeps the keys as they were written; plain Json would sort them and hide a
    // changed order.
    auto j = OrderedJson::parse(payload);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "email", "role", "organization_id", "iss", "sub",
                                              "exp", "nbf", "iat", "token_version"}));
    EXPECT_EQ(j["iss"], "brivel-pos");
    EXPECT_EQ(j["sub"], u.id.String());
    int64_t iat = j["iat"];
    EXPECT_EQ(j["nbf"], iat);
    // 86400 seconds are the 24 hours a token lives. Adding whole seconds leaves the fraction
    // alone, so cutting the expiry to seconds gives the same number.
    EXPECT_EQ(j["exp"].get<int64_t>(), iat + 86400);
    // the expiry keeps its fraction; the claims do not
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(g->expires_at.time_since_epoch()).count(),
              iat + 86400);
    EXPECT_GE(g->expires_at, before + std::chrono::hours(24));
    auto claims = auth.ParseToken(g->token);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ(claims->user_id, u.id);
    EXPECT_EQ(claims->role, "manager");
    EXPECT_EQ(claims->token_version, 7);
}

TEST(PasswordTest, BcryptRefusesOver72BytesAndMatchesOtherPrefixes) {
    // 72 bytes is the longest password accepted. The cost of 4 keeps this hash quick to compute.
    auto h = util::HashPassword(std::string(72, 'a'), 4);
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(util::ComparePassword(*h, std::string(72, 'a')));
    // One byte fewer must not match, which shows that the 72nd byte counts.
    EXPECT_FALSE(util::ComparePassword(*h, std::string(71, 'a')));
    auto too_long = util::HashPassword(std::string(73, 'a'));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().Message(), "bcrypt: password length exceeds 72 bytes");
    // hashes written by other bcrypt implementations ($2a$, $2y$) are read too
    std::string a = *h;
    // Index 2 is the letter in "$2b$", so only the version mark changes and the salt and digest
    // stay.
    a[2] = 'a';
    EXPECT_TRUE(util::ComparePassword(a, std::string(72, 'a')));
    std::string y = *h;
    y[2] = 'y';
    EXPECT_TRUE(util::ComparePassword(y, std::string(72, 'a')));
    EXPECT_FALSE(util::ComparePassword("not-a-hash", "x"));
    // Without a cost argument the hash is made at cost 10.
    EXPECT_EQ(util::HashPassword("secret")->substr(0, 7), "$2b$10$");
}

// A user is written without its password hash, also where it travels inside an organization,
// and relations appear only once loaded.
TEST(PasswordTest, StoredHashIsNeverWrittenWithTheUser) {
    // This is 2025-03-07T10:00:00Z, the time in the expected texts.
    const TimePoint t{std::chrono::seconds(1741341600)};
    entities::User u;
    u.id = *Uuid::Parse("11111111-1111-1111-1111-111111111111");
    u.organization_id = *Uuid::Parse("22222222-2222-2222-2222-222222222222");
    u.name = "Ann";
    u.email = "ann@example.com";
    u.password_hash = "$2b$10$not-for-anyone";
    u.role = "cashier";
    u.created_at = u.updated_at = t;
    // The closing brace is left off because the same text is continued with the outlet further
    // down.
    const std::string user =
        R"({"id":"11111111-1111-1111-1111-111111111111",)"
        R"("organization_id":"22222222-2222-2222-2222-222222222222",)"
        R"("outlet_id":null,"name":"Ann","email":"ann@example.com","role":"cashier","permissions":{},)"
        R"("is_active":true,"created_at":"2025-03-07T10:00:00Z","updated_at":"2025-03-07T10:00:00Z")";
    EXPECT_EQ(json::Dump(json::RawOf(u)), user + "}");

    entities::Outlet o;
    o.id = *Uuid::Parse("33333333-3333-3333-3333-333333333333");
    o.organization_id = u.organization_id;
    o.name = "Main";
    o.tax_rate = 0.1;
    o.created_at = o.updated_at = t;
    // The outlet must be set before push_back below, which stores a copy of the user.
    u.outlet = o;
    entities::Organization org;
    org.id = u.organization_id;
    org.name = "Org";
    org.plan_type = "basic";
    org.created_at = org.updated_at = t;
    org.users.push_back(u);
    const std::string outlet =
        R"({"id":"33333333-3333-3333-3333-333333333333",)"
        R"("organization_id":"22222222-2222-2222-2222-222222222222","name":"Main","address":null,)"
        R"("timezone":null,"currency":"USD","tax_rate":0.1,"is_active":true,)"
        R"("created_at":"2025-03-07T10:00:00Z","updated_at":"2025-03-07T10:00:00Z"})";
    EXPECT_EQ(json::Dump(org.ToJson()),
              R"({"id":"22222222-2222-2222-2222-222222222222","name":"Org","email":null,"phone_number":null,)"
              R"("plan_type":"basic","created_at":"2025-03-07T10:00:00Z",)"
              R"("updated_at":"2025-03-07T10:00:00Z","users":[)" +
                  user + R"(,"outlet":)" + outlet + "}]}");
}
