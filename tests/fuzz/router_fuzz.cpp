// Paths and query strings against the real route table: matching, path parameters, the literal
// and parameter precedence, the trailing-slash alternative, body allowances and query decoding.
// Only matching runs: no handler is called, so the table is built without handlers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/slices.hpp"
#include "config/config.hpp"
#include "http/auth_middleware.hpp"
#include "http/context.hpp"
#include "http/engine.hpp"
#include "http/idempotency.hpp"
#include "http/router.hpp"

namespace {

// Building AuthMiddleware takes an AuthService, so this one exists to fill that place and refuses
// each call. Matching only looks routes up, so its answers do not affect the checks below.
class NoAuth final : public pos::handler::AuthService {
public:
    pos::Result<pos::contract::LoginResponse> Login(const pos::Ctx&,
                                                    const pos::contract::LoginRequest&) override {
        return pos::Fail("no");
    }
    pos::Status Logout(const pos::Ctx&, const std::string&) override { return pos::Fail("no"); }
    pos::Result<pos::contract::LoginResponse> RefreshToken(const pos::Ctx&, const std::string&) override {
        return pos::Fail("no");
    }
    pos::Result<pos::contract::UserResponse> ValidateToken(const pos::Ctx&, const std::string&) override {
        return pos::Fail("no");
    }
};

// Fills the same role for IdempotencyMiddleware: claims, saves and purges all fail, and no state
// is carried from one input to the next.
class NoKeys final : public pos::http::IdempotencyStore {
public:
    pos::Result<Claim> ClaimKey(const pos::Uuid&, std::string_view) override { return pos::Fail("no"); }
    pos::Status Save(const pos::Uuid&, std::string_view, const pos::http::StoredAnswer&,
                     std::chrono::seconds) override {
        return pos::Fail("no");
    }
    pos::Result<int64_t> PurgeExpired(int) override { return pos::Fail("no"); }
};

// Function-local statics are built once, on the first input, in the order written, so each object
// exists before a later one takes it. Later inputs reuse the same engine and pay only for
// matching.
const pos::http::Engine& Table() {
    static NoAuth auth;
    static NoKeys keys;
    static pos::db::Pool pool("", {});  // never used: nothing connects before a statement
    static pos::config::Config config;
    static pos::http::Router router(
        config, pos::http::Handlers{}, std::make_unique<pos::http::AuthMiddleware>(auth),
        std::make_unique<pos::http::IdempotencyMiddleware>(pool, keys, std::chrono::seconds(60)));
    static pos::app::Wire wire(pool, config);
    // The order matters: MountSlices works on wire first, the router then takes wire.Mounts(), and
    // Init makes the engine last, from a router that already has those mounts.
    static std::unique_ptr<pos::http::Engine> engine = [] {
        pos::app::MountSlices(wire);
        router.Mount(wire.Mounts());
        return router.Init();
    }();
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* kMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
    if (size == 0) return 0;
    // The first byte is spent on the method: 8 gives 8 % 6 = 2, PUT. The target starts at the
    // second byte and is empty for a one-byte input.
    std::string_view method = kMethods[data[0] % 6];
    std::string_view target(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto q = target.find('?');
    // Without a '?' q is npos, and substr(0, npos) keeps the whole target as the path.
    std::string_view path = target.substr(0, q);
    std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);

    const auto& engine = Table();
    pos::http::RouteMatch match;
    if (engine.Match(method, path, match)) {
        // A match must bring a non-empty handler chain. The trap ends the process, which libFuzzer
        // records as a crash with the input that caused it.
        if (!match.handlers || match.handlers->empty()) __builtin_trap();
        for (const auto& [name, value] : match.params)
            if (name.empty() || value.empty() || value.find('/') != std::string::npos) __builtin_trap();
    }
    (void)engine.BodyLimit(method, path);
    std::string alternative(path);
    // "/a/" becomes "/a" and "/a" becomes "/a/". The size test keeps a lone "/" from shrinking to
    // an empty path; it turns into "//" instead.
    if (alternative.size() > 1 && alternative.back() == '/') {
        alternative.pop_back();
    } else {
        alternative += '/';
    }
    pos::http::RouteMatch other;
    (void)engine.Match(method, alternative, other);

    // The results are dropped: this line looks for crashes and sanitizer reports, not for a
    // particular decoding.
    for (const auto& [key, value] : pos::http::ParseQuery(query)) (void)pos::http::QueryUnescape(key + value);
    return 0;
}
