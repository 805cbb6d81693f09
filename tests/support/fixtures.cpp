/*
 * Seeds organizations, outlets and users straight into the database with SQL, then gets tokens
 * through the real login endpoint. SeedTenant builds on SeedOutlet and SeedUser, and inserts the
 * organization first because the other rows carry its id. Inserts go through Exec, which throws on
 * failure, so a broken fixture stops the setup instead of returning half a tenant.
 */
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "util/password.hpp"

namespace pos::testing {
namespace {

// One counter serves all roles: a first SeedTenant call takes org0 and then admin1. The random
// UUID part keeps separate processes apart, as each starts counting at 0.
std::string UniqueEmail(const std::string& role) {
    static std::atomic<int> seq{0};
    return fmt::format("{}{}-{}@example.com", role, seq.fetch_add(1), Uuid::NewV4().String().substr(0, 8));
}

void Exec(TestServer& server, const std::string& sql, const db::Params& params) {
    auto r = server.Pool().ExecWrite(sql, params);
    if (!r) throw std::runtime_error("fixture statement failed: " + r.error().Message());
}

}  // namespace

std::string Login(TestServer& server, const std::string& email, const std::string& password) {
    auto client = server.Client();
    OrderedJson body = {{"email", email}, {"password", password}};
    auto r = client->Post("/api/v1/auth/login", json::Dump(body));
    EXPECT_EQ(r.status, 200) << r.body;
    auto j = r.JsonBody();
    // EXPECT_EQ does not leave the function, so an error body gets here too and yields an empty
    // token instead of an exception.
    if (!j.is_object() || !j.contains("token")) return {};
    return j["token"].get<std::string>();
}

SeededUser SeedUser(TestServer& server, const Uuid& organization_id, const std::string& role,
                    const std::string& password, std::optional<Uuid> outlet_id, bool login) {
    SeededUser u;
    u.id = Uuid::NewV4();
    u.email = UniqueEmail(role);
    u.password = password;
    u.role = role;
    auto hash = util::HashPassword(password);
    if (!hash) throw std::runtime_error(hash.error().Message());
    Exec(server,
         "INSERT INTO users (id, organization_id, outlet_id, name, email, password_hash, role) "
         "VALUES ($1, $2, $3, $4, $5, $6, $7)",
         {db::P(u.id), db::P(organization_id), db::P(outlet_id), db::P("Seeded " + role), db::P(u.email),
          db::P(*hash), db::P(role)});
    // The user row must be in place before this login; without it the token stays empty.
    if (login) u.token = Login(server, u.email, password);
    return u;
}

Uuid SeedOutlet(TestServer& server, const Uuid& organization_id, const std::string& name) {
    Uuid id = Uuid::NewV4();
    Exec(server, "INSERT INTO outlets (id, organization_id, name, tax_rate) VALUES ($1, $2, $3, 0.1)",
         {db::P(id), db::P(organization_id), db::P(name)});
    return id;
}

SeededTenant SeedTenant(TestServer& server, const std::string& admin_role) {
    SeededTenant t;
    t.organization_id = Uuid::NewV4();
    Exec(server, "INSERT INTO organizations (id, name, email, plan_type) VALUES ($1, $2, $3, 'basic')",
         {db::P(t.organization_id), db::P("Org " + t.organization_id.String().substr(0, 8)),
          db::P(UniqueEmail("org"))});
    t.outlet_id = SeedOutlet(server, t.organization_id, "Main outlet");
    t.admin = SeedUser(server, t.organization_id, admin_role);
    return t;
}

}  // namespace pos::testing
