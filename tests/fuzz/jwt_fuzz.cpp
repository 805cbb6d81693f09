// Bearer tokens through the verifier and the service's claim parsing, as the guard sees them; and
// payloads the fuzzer makes, signed with our key, which must verify whenever their window is open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/auth_service.hpp"
#include "util/jwt.hpp"

namespace {

// Sign, Verify and the auth service are all given this one key, so a token from the signing branch
// can fail only over its dates.
constexpr std::string_view kSecret = "fuzz-secret";
// Verify and CheckWindow take this fixed time instead of the clock, so a saved input gives the
// same verdict on any later day.
constexpr double kNow = 1'700'000'000;

// ParseToken needs no user: none is ever looked up.
class NoUsers final : public pos::service::UserDirectory {
    using User = pos::Result<pos::entities::User>;
    User GetUserByEmail(const pos::Ctx&, const std::string&) override { return pos::Fail("x"); }
    User GetUserByIDInAnyOrganization(const pos::Ctx&, const pos::Uuid&) override { return pos::Fail("x"); }
};

}  // namespace

// The first byte's parity picks the branch: even sends the rest as a raw token, odd parses it as a
// payload to sign.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        // Built on the first even input and then reused; users comes first because auth is
        // constructed with it, and statics are destroyed in reverse order.
        static NoUsers users;
        static pos::service::AuthServiceImpl auth(users, std::string(kSecret));
        (void)pos::util::jwt::Verify(input, kSecret, kNow);
        (void)auth.ParseToken(std::string(input));
        (void)pos::handler::ExtractBearerToken(input);
        return 0;
    }
    // With exceptions off, malformed text gives a discarded value, which is no object and so
    // leaves at the next line.
    pos::Json payload = pos::Json::parse(input, nullptr, false);
    if (!payload.is_object()) return 0;
    // Going through dump() folds repeated keys into one, so the claims signed are the same ones
    // WindowOf reads from payload.
    pos::OrderedJson ordered = pos::OrderedJson::parse(payload.dump());
    for (const char* alg : {"HS256", "HS384", "HS512"}) {
        auto token = pos::util::jwt::Sign(ordered, kSecret, alg);
        if (!token) continue;
        auto verified = pos::util::jwt::Verify(*token, kSecret, kNow);
        auto window = pos::util::jwt::WindowOf(payload);
        bool open = pos::util::jwt::CheckWindow(window, kNow).has_value();
        bool dates_ok =
            (!payload.contains("exp") || payload["exp"].is_null() || payload["exp"].is_number()) &&
            (!payload.contains("nbf") || payload["nbf"].is_null() || payload["nbf"].is_number());
        // Verify must agree with CheckWindow both ways, but only for dates that are absent, null
        // or numbers; with "exp":"soon" the two are not compared.
        if (dates_ok && open != verified.has_value())
            __builtin_trap();  // our own token, refused or let in wrongly
        // Runs whatever the dates are: a different key must be refused even when the window is
        // open.
        if (pos::util::jwt::Verify(*token, "another-secret", kNow)) __builtin_trap();
    }
    return 0;
}
