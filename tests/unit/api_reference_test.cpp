// The built-in reference against the route table: every mounted route is documented and every
// documented operation is mounted; and the conditional-request check the reference routes use.
#include "util/api_reference.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/slices.hpp"
#include "config/config.hpp"
#include "db/pool.hpp"
#include "handler/api_reference_handler.hpp"
#include "http/auth_middleware.hpp"
#include "http/engine.hpp"
#include "http/idempotency.hpp"
#include "http/router.hpp"
#include "util/json.hpp"

using namespace pos;

namespace {

// Only matching is needed: the table is built without handlers, the guard never runs.
class NoAuth final : public handler::AuthService {
public:
    Result<contract::LoginResponse> Login(const Ctx&, const contract::LoginRequest&) override {
        return Fail("no");
    }
    Status Logout(const Ctx&, const std::string&) override { return Fail("no"); }
    Result<contract::LoginResponse> RefreshToken(const Ctx&, const std::string&) override {
        return Fail("no");
    }
    Result<contract::UserResponse> ValidateToken(const Ctx&, const std::string&) override {
        return Fail("no");
    }
};

// "GET /api/v1/products/{id}" for the route pattern "/api/v1/products/:id".
std::string Operation(const std::string& method, const std::string& pattern) {
    // Turns each ":name" segment into "{name}" and copies the rest character by character, so the
    // result can be compared as plain text with an operation from the document.
    std::string path;
    for (size_t i = 0; i < pattern.size();) {
        // A colon opens a parameter only at the start of a segment; in "/a:b" it is copied as it
        // stands.
        if (pattern[i] == ':' && (i == 0 || pattern[i - 1] == '/')) {
            // The name runs to the next slash or the end of the pattern. In "/products/:id" the
            // colon is at 10, no slash follows, so end becomes 13 and substr(11, 2) gives "id".
            size_t end = pattern.find('/', i);
            if (end == std::string::npos) end = pattern.size();
            path += "{" + pattern.substr(i + 1, end - i - 1) + "}";
            // This leaves i on the slash, which the next pass copies, so separators are neither
            // lost nor doubled.
            i = end;
        } else {
            path += pattern[i++];
        }
    }
    return method + " " + path;
}

// The idempotency middleware needs a store to be built at all. Matching a route claims no key, so
// failing answers are enough.
class NoKeys final : public http::IdempotencyStore {
public:
    Result<Claim> ClaimKey(const Uuid&, std::string_view) override { return Fail("no"); }
    Status Save(const Uuid&, std::string_view, const http::StoredAnswer&, std::chrono::seconds) override {
        return Fail("no");
    }
    Result<int64_t> PurgeExpired(int) override { return Fail("no"); }
};

// Builds the route table through the router and reads it back as operations. The guards, pool and
// config are declared before the router, so they are destroyed after it.
std::set<std::string> Mounted() {
    NoAuth auth;
    NoKeys keys;
    db::Pool pool("", {});  // never used: nothing connects before a statement
    config::Config config;
    http::Router router(config, http::Handlers{}, std::make_unique<http::AuthMiddleware>(auth),
                        std::make_unique<http::IdempotencyMiddleware>(pool, keys, std::chrono::seconds(60)));
    app::Wire wire(pool, config);
    // The order matters: the slices put their mounts into wire, the router takes those over, and
    // Init then yields the engine whose routes are listed.
    app::MountSlices(wire);
    router.Mount(wire.Mounts());
    auto engine = router.Init();
    std::set<std::string> out;
    for (const auto& r : engine->Routes()) out.insert(Operation(r.method, r.pattern));
    return out;
}

// Gathers the document's operations in the same "METHOD /path" form that Mounted returns. A
// document without "paths" makes at() throw, which fails the test.
std::set<std::string> Documented() {
    static const std::set<std::string> kMethods = {"get",   "put",     "post", "delete",
                                                   "patch", "options", "head", "trace"};
    // The parsed document stays in a local because the loop below walks references into it.
    auto doc = Json::parse(api_reference::Document().bytes);
    std::set<std::string> out;
    for (const auto& [path, item] : doc.at("paths").items()) {
        // A path or operation with servers of its own is on another listener (GET /metrics).
        if (item.contains("servers")) continue;
        for (const auto& [key, op] : item.items()) {
            if (!kMethods.contains(key) || op.contains("servers")) continue;  // parameters, summary ...
            std::string method = key;
            // The document writes "get" where the route table has "GET". The cast to unsigned char
            // is needed because toupper is undefined for negative values.
            for (auto& ch : method) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            out.insert(method + " " + path);
        }
    }
    return out;
}

// One operation per line in the set's sorted order, and an empty string for an empty set.
std::string Listed(const std::set<std::string>& ops) {
    std::string s;
    for (const auto& op : ops) s += "\n  " + op;
    return s;
}

}  // namespace

TEST(ApiReference, DocumentsExactlyTheMountedRoutes) {
    // The reference's own routes need not describe themselves, nor the web application's pages.
    const std::set<std::string> self = {"GET /openapi.json", "GET /docs", "GET /docs/redoc.standalone.js",
                                        "GET /app/", "GET /app/{file}"};
    const auto mounted = Mounted();
    const auto documented = Documented();
    // An exempt route that is no longer mounted fails here, so the list of exceptions cannot go
    // stale.
    for (const auto& op : self) ASSERT_TRUE(mounted.contains(op)) << op;

    std::set<std::string> undocumented, unmounted;
    for (const auto& op : mounted)
        if (!documented.contains(op) && !self.contains(op)) undocumented.insert(op);
    for (const auto& op : documented)
        if (!mounted.contains(op)) unmounted.insert(op);
    // Both directions are expectations rather than assertions, so one run reports both lists.
    EXPECT_TRUE(undocumented.empty()) << "mounted but not in api/openapi.yaml:" << Listed(undocumented);
    EXPECT_TRUE(unmounted.empty()) << "in api/openapi.yaml but not mounted:" << Listed(unmounted);
}

TEST(ApiReference, DocumentIsOpenApi31Json) {
    auto doc = Json::parse(api_reference::Document().bytes);
    // The trailing dot pins the minor version: "3.1.0" passes and "3.10.0" does not.
    EXPECT_TRUE(doc.at("openapi").get<std::string>().starts_with("3.1.")) << doc.at("openapi");
    EXPECT_TRUE(doc.at("info").contains("title"));
}

TEST(ApiReference, EntityTagsAreStrongAndDiffer) {
    for (auto asset : {api_reference::Document(), api_reference::Viewer()}) {
        // Two quotes and at least 16 characters between them.
        ASSERT_GE(asset.etag.size(), 18u);
        EXPECT_EQ(asset.etag.front(), '"');
        EXPECT_EQ(asset.etag.back(), '"');
        EXPECT_FALSE(asset.etag.starts_with("W/"));
        EXPECT_FALSE(asset.bytes.empty());
    }
    EXPECT_NE(api_reference::Document().etag, api_reference::Viewer().etag);
}

// The header is a comma-separated list, with blanks allowed around its entries, and one equal
// entry is a hit. Entries are compared whole, so "abc1234" does not match by its prefix, and a
// header without entries never hits.
TEST(ApiReference, IfNoneMatchComparison) {
    const std::string_view tag = R"("abc123")";
    struct Case {
        const char* header;
        bool hit;
    } cases[] = {
        {R"("abc123")", true},
        {R"(W/"abc123")", true},  // GET compares weakly
        {R"("zzz", "abc123")", true},
        {R"("zzz",W/"abc123" )", true},
        {"*", true},
        {R"("abc1234")", false},
        {R"(abc123)", false},  // unquoted is not the tag
        {R"("zzz")", false},
        {"", false},
        {",", false},
    };
    for (const auto& c : cases) EXPECT_EQ(handler::NoneMatchHits(c.header, tag), c.hit) << c.header;
}
