// Staff user management through HTTP against the real database.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// The server, the client and the two tenants come from the base class. Tests act as the admin of
// tenant_, and other_ supplies ids and tokens from a foreign organization.
class UserTest : public TenantSuite<UserTest> {
protected:
    static constexpr const char* kLogLevel = "info";

    // Returns the whole response and checks nothing, so the same helper serves for created users
    // and for refusals.
    HttpResponse Create(const OrderedJson& body) {
        return client_->Post("/api/v1/users", json::Dump(body), tenant_->admin.Auth());
    }
    // A complete, valid body for tenant_. Tests change or add single fields, so an error can be
    // tied to the field that was touched.
    OrderedJson NewUser(const std::string& email, const std::string& password = "secret",
                        const std::string& role = "cashier") {
        return {{"organization_id", tenant_->organization_id.String()},
                {"name", "Staff"},
                {"email", email},
                {"password", password},
                {"role", role}};
    }
    // The exact body for input refused before any work is done: always code 400, with the reason
    // in details. The strings are compared whole, so the order of the keys matters as well.
    static std::string CheckBody(const std::string& message, const std::string& code) {
        return json::Dump(OrderedJson{{"error", message},
                                      {"message", ""},
                                      {"details", Json{{"entity", "user_validator"}, {"error_code", code}}},
                                      {"code", 400}});
    }
    // The exact body for a request that was well formed but failed in the service. It carries code
    // 500 and no details, even where the cause is a missing record or a taken address.
    static std::string ServiceBody(const std::string& message) {
        return json::Dump(OrderedJson{{"error", message}, {"message", ""}, {"code", 500}});
    }
    static std::string Unique(const std::string& tag) {
        return tag + "-" + Uuid::NewV4().String().substr(0, 8) + "@example.com";
    }
};

}  // namespace

TEST_F(UserTest, CreateAnswers201WithTheUser) {
    auto email = Unique("new");
    // ChangePassword asks for at least 8 characters, so this password could be set here but not
    // there.
    auto body = NewUser(email, "123456");  // six bytes is enough on create
    body["outlet_id"] = tenant_->outlet_id.String();
    body["permissions"] = {{"refund", true}};
    auto r = Create(body);
    ASSERT_EQ(r.status, 201) << r.body;
    auto j = OrderedJson::parse(r.body);
    // Collecting the keys in the order received pins both the order and the exact set. An extra
    // field, such as a password hash, would fail the comparison.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "organization_id", "outlet_id", "name", "email", "role",
                                              "permissions", "is_active", "created_at", "updated_at"}));
    EXPECT_EQ(j["outlet_id"], tenant_->outlet_id.String());
    EXPECT_EQ(j["permissions"]["refund"], true);
    EXPECT_EQ(j["is_active"], true);
    // The login proves that the six-character password was stored in a usable form.
    EXPECT_EQ(Login(*server_, email, "123456").empty(), false);

    // same address in other letter case is another user
    std::string upper = email;
    // The tag puts an n in first place, so "new-..." becomes "New-..." and differs from the first
    // address only in case.
    upper[0] = 'N';
    EXPECT_EQ(Create(NewUser(upper)).status, 201);
    // The exact same address is refused, and as a service error rather than a validation one,
    // since only the stored users can show the clash.
    auto dup = Create(NewUser(email));
    EXPECT_EQ(dup.status, 500);
    EXPECT_EQ(dup.body, ServiceBody("user with email " + email + " already exists"));
}

TEST_F(UserTest, CreateChecksInOrder) {
    auto base = NewUser(Unique("check"));
    // Copies the valid body and replaces one field, leaving base untouched for the next case. None
    // of these bodies is accepted, so all of them can share one address.
    auto with = [&](const char* key, OrderedJson v) {
        auto b = base;
        b[key] = std::move(v);
        return json::Dump(b);
    };
    // A field of the wrong JSON type gets the same answer as an empty body. The all-zero id and
    // strings of blanks count as missing, with code 303, while a value that is present but
    // unacceptable gets 310. Role names are matched with their case, so "Admin" is not "admin".
    struct Case {
        std::string body;
        std::string want;
    } cases[] = {
        {"", CheckBody("Invalid request body", "303")},
        {R"({"email": 12})", CheckBody("Invalid request body", "303")},
        {with("organization_id", "00000000-0000-0000-0000-000000000000"),
         CheckBody("organization_id is required", "303")},
        {with("email", "   "), CheckBody("email is required", "303")},
        {with("email", "no-at-sign"), CheckBody("email format is invalid", "310")},
        {with("password", "  "), CheckBody("password is required", "303")},
        {with("password", "12345"), CheckBody("password must be at least 6 characters", "310")},
        {with("role", ""), CheckBody("role is required", "303")},
        {with("role", "superadmin"), CheckBody("invalid user role", "310")},
        {with("role", "Admin"), CheckBody("invalid user role", "310")},
    };
    for (const auto& c : cases) {
        auto r = client_->Post("/api/v1/users", c.body, tenant_->admin.Auth());
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.body, c.want) << c.body;
    }
}

TEST_F(UserTest, CreateRefusesOtherTenantsAndOverlongPasswords) {
    auto foreign_org = NewUser(Unique("x"));
    // The admin names another tenant's organization. The answer speaks of a missing record, so it
    // does not confirm that the organization exists.
    foreign_org["organization_id"] = other_->organization_id.String();
    EXPECT_EQ(Create(foreign_org).body, ServiceBody("organization not found: record not found"));

    auto foreign_outlet = NewUser(Unique("x"));
    // Here the organization is the caller's own and only the outlet is foreign, which shows that
    // the outlet is looked up within the organization.
    foreign_outlet["outlet_id"] = other_->outlet_id.String();
    EXPECT_EQ(Create(foreign_outlet).body, ServiceBody("outlet not found: record not found"));

    auto email = Unique("long");
    // bcrypt takes at most 72 bytes, so 73 is the first length refused. The message must say so
    // rather than let the password be cut short silently.
    auto r = Create(NewUser(email, std::string(73, 'p')));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, ServiceBody("failed to hash password: bcrypt: password length exceeds 72 bytes"));
    // The failed request must not leave a user without a usable password behind.
    EXPECT_EQ(
        (*server_->Pool().ExecRead("SELECT count(*) FROM users WHERE email = $1", {db::P(email)}))[0].Int(0),
        0);
    // 72 bytes is the longest password accepted. Using the same address again also confirms that
    // the failed attempt did not claim it.
    EXPECT_EQ(Create(NewUser(email, std::string(72, 'p'))).status, 201);
}

TEST_F(UserTest, ReadUpdateDeleteStayInsideTheOrganization) {
    // One user is carried through all the steps below, so their order matters: the rename comes
    // first and the delete last.
    auto created = OrderedJson::parse(Create(NewUser(Unique("life"))).body);
    std::string path = "/api/v1/users/" + created["id"].get<std::string>();
    auto admin = tenant_->admin.Auth();

    auto renamed = client_->Put(path, R"({"name":"Renamed"})", admin);
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    // Only the name was sent; the email and role must come back unchanged.
    auto rj = renamed.JsonBody();
    EXPECT_EQ(rj["name"], "Renamed");
    EXPECT_EQ(rj["email"], created["email"]);
    EXPECT_EQ(rj["role"], "cashier");
    // Sending the user's own address again is not a clash: the uniqueness check has to leave out
    // the user being updated.
    EXPECT_EQ(client_->Put(path, json::Dump(OrderedJson{{"email", created["email"]}}), admin).status, 200);
    auto taken = client_->Put(path, json::Dump(OrderedJson{{"email", tenant_->admin.email}}), admin);
    EXPECT_EQ(taken.body, ServiceBody("user with email " + tenant_->admin.email + " already exists"));
    EXPECT_EQ(
        client_->Put(path, json::Dump(OrderedJson{{"outlet_id", other_->outlet_id.String()}}), admin).body,
        ServiceBody("outlet not found: record not found"));

    // A null outlet counts as not given, so a body with nothing else is as empty as {}. For fields
    // that are given, the checks match those on create, but blank text is answered with "cannot be
    // empty".
    struct Case {
        std::string body;
        std::string want;
    } checks[] = {
        {"{}", CheckBody("at least one field must be provided for update", "303")},
        {R"({"outlet_id": null})", CheckBody("at least one field must be provided for update", "303")},
        {R"({"email":" "})", CheckBody("email cannot be empty", "310")},
        {R"({"email":"bad"})", CheckBody("email format is invalid", "310")},
        {R"({"role":""})", CheckBody("role cannot be empty", "310")},
        {R"({"role":"owner"})", CheckBody("invalid user role", "310")},
    };
    for (const auto& c : checks) EXPECT_EQ(client_->Put(path, c.body, admin).body, c.want) << c.body;

    // another organization's admin sees nothing
    auto foreign = client_->Get(path, other_->admin.Auth());
    // The foreign user is reported as not found, with the same text the owner gets after the
    // delete at the end.
    EXPECT_EQ(foreign.status, 500);
    EXPECT_EQ(foreign.body, ServiceBody("user not found: record not found"));
    // The steps that follow still find the user, which they could not if this delete had worked.
    EXPECT_EQ(client_->Delete(path, other_->admin.Auth()).status, 500);
    EXPECT_EQ(client_->Put(path + "/deactivate", "", other_->admin.Auth()).status, 500);

    // deactivating twice is fine
    EXPECT_EQ(client_->Put(path + "/deactivate", "", admin).body,
              R"({"message":"User deactivated successfully"})");
    EXPECT_EQ(client_->Put(path + "/deactivate", "", admin).status, 200);
    // Deactivation only clears the flag. The user can still be read, unlike after the delete.
    EXPECT_EQ(client_->Get(path, admin).JsonBody()["is_active"], false);
    EXPECT_EQ(client_->Put(path + "/activate", "", admin).body,
              R"({"message":"User activated successfully"})");

    EXPECT_EQ(client_->Delete(path, admin).body, R"({"message":"User deleted successfully"})");
    EXPECT_EQ(client_->Get(path, admin).body, ServiceBody("user not found: record not found"));
}

TEST_F(UserTest, PathIdentifiers) {
    auto admin = tenant_->admin.Auth();
    // Text that does not parse as an id gets 310, while the all-zero id parses but counts as not
    // given and gets 303.
    EXPECT_EQ(client_->Get("/api/v1/users/not-a-uuid", admin).body, CheckBody("Invalid user ID", "310"));
    EXPECT_EQ(client_->Get("/api/v1/users/00000000-0000-0000-0000-000000000000", admin).body,
              CheckBody("user_id is required", "303"));
    // The id is accepted in braces too, and finds the same user.
    auto braces = client_->Get("/api/v1/users/{" + tenant_->admin.id.String() + "}", admin);
    EXPECT_EQ(braces.status, 200);
}

TEST_F(UserTest, ChangePassword) {
    auto email = Unique("pw");
    auto created = OrderedJson::parse(Create(NewUser(email, "first-pass")).body);
    // The path names the new user while the caller is the admin. Being an admin does not lift the
    // need for the user's current password.
    std::string path = "/api/v1/users/" + created["id"].get<std::string>() + "/password";
    auto admin = tenant_->admin.Auth();
    // The first five bodies fail validation with 400. The last is well formed and fails only when
    // the current password is compared with the stored hash, hence 500. "1234567" is one character
    // short of the minimum of 8.
    struct Case {
        std::string body;
        int status;
        std::string want;
    } cases[] = {
        {"", 400, CheckBody("Invalid request body", "303")},
        {R"({"new_password":"long-enough"})", 400, CheckBody("current_password is required", "303")},
        {R"({"current_password":"first-pass"})", 400, CheckBody("new_password is required", "303")},
        {R"({"current_password":"first-pass","new_password":"1234567"})", 400,
         CheckBody("new_password must be at least 8 characters", "310")},
        {R"({"current_password":"first-pass","new_password":"first-pass"})", 400,
         CheckBody("new password must be different from current password", "310")},
        {R"({"current_password":"wrong-pass","new_password":"second-pass"})", 500,
         ServiceBody("current password is incorrect")},
    };
    // Comparing the stored hash is stricter than trying to log in. bcrypt salts each hash, so even
    // writing the same password again would change the string.
    auto hash_before =
        (*server_->Pool().ExecRead("SELECT password_hash FROM users WHERE email = $1", {db::P(email)}))[0]
            .String(0);
    for (const auto& c : cases) {
        auto r = client_->Put(path, c.body, admin);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, c.want) << c.body;
    }
    auto hash_after =
        (*server_->Pool().ExecRead("SELECT password_hash FROM users WHERE email = $1", {db::P(email)}))[0]
            .String(0);
    EXPECT_EQ(hash_before, hash_after);
    // The original password is still accepted as the current one, which confirms once more that
    // none of the refused requests replaced it.
    auto ok = client_->Put(path, R"({"current_password":"first-pass","new_password":"second-pass"})", admin);
    EXPECT_EQ(ok.body, R"({"message":"Password changed successfully"})");
    EXPECT_FALSE(Login(*server_, email, "second-pass").empty());
}

TEST_F(UserTest, ListCoversTheCallersOrganizationWithPaging) {
    // The totals below are exact, so the test seeds tenants of its own, to which no other test
    // adds users.
    TestServer server;
    auto t = SeedTenant(server);
    // The second tenant shows that its users stay out of the first one's list.
    auto other = SeedTenant(server);
    // These users only fill the pages; none of them sends a request.
    for (int i = 0; i < 11; ++i)
        SeedUser(server, t.organization_id, "waiter", "password123", std::nullopt, false);
    auto client = server.Client();
    auto page2 = client->Get("/api/v1/users?page=2&limit=5&role=waiter", t.admin.Auth());
    ASSERT_EQ(page2.status, 200) << page2.body;
    auto j = OrderedJson::parse(page2.body);
    EXPECT_EQ(j["success"], true);
    EXPECT_TRUE(j["errors"].is_null());
    // With 5 to a page, page 2 holds entries 6 to 10, so it is full.
    EXPECT_EQ(j["data"]["users"].size(), 5u);
    EXPECT_EQ(json::Dump(j["data"]["pagination"]),
              R"({"total_count":12,"page":2,"limit":5,"total_pages":3})");
    // Values that are not numbers fall back to the defaults, limit 10 and page 1. Numbers out of
    // range are refused instead, as the cases below show.
    auto fallback = client->Get("/api/v1/users?limit=abc&page=x", t.admin.Auth()).JsonBody();
    EXPECT_EQ(fallback["data"]["pagination"]["limit"], 10);
    EXPECT_EQ(fallback["data"]["pagination"]["page"], 1);
    // Two tenants exist on this server, so a query missing its organization filter would show up
    // here.
    for (const auto& u : fallback["data"]["users"])
        EXPECT_EQ(u["organization_id"], t.organization_id.String());
    // A page past the end is not an error: the total is still reported, and this small tenant fits
    // on one page.
    EXPECT_EQ(client->Get("/api/v1/users?page=9", other.admin.Auth())
                  .JsonBody()["data"]["pagination"]["total_pages"],
              1);
    // Each query is just outside what is allowed: 0 is one below the lowest page and limit, and
    // 101 one above the highest limit. An unknown role is refused rather than answered with an
    // empty list.
    struct Case {
        const char* query;
        const char* message;
    } cases[] = {{"page=0", "page must be greater than 0"},
                 {"limit=0", "limit must be greater than 0"},
                 {"limit=101", "limit cannot exceed 100"},
                 {"role=chef", "invalid user role filter"}};
    for (const auto& c : cases) {
        auto r = client->Get(std::string("/api/v1/users?") + c.query, t.admin.Auth());
        EXPECT_EQ(r.status, 400) << c.query;
        EXPECT_EQ(r.body, CheckBody(c.message, "310")) << c.query;
    }
}

// Who may manage whom: an admin anyone but a superadmin, a manager only managers, cashiers and
// waiters; nobody gives a role above their own, changes their own role or removes themselves.
// Every refusal is the role guard's answer and leaves the user as it was.
TEST_F(UserTest, RoleRulesDecideWhoManagesWhom) {
    // Users of this test's own, because some of the steps on oneself succeed and rename them. The
    // shared admin of the suite stays as it was.
    const auto admin = SeedUser(*server_, tenant_->organization_id, "admin");
    const auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    // The complete body is compared, so a 403 from some other check with different wording would
    // not pass.
    const std::string refused =
        R"({"error":"auth_error","message":"Insufficient permissions","details":{"entity":"auth_handler"},"code":403})";
    // Sums up a user in one string to compare before and after. The flag prints as t or f, so an
    // active user reads like "Seeded waiter waiter t". A missing row gives "gone", which also
    // exposes a delete that should have been refused.
    auto row = [&](const Uuid& id) {
        auto r = server_->Pool().ExecRead(
            "SELECT concat_ws(' ', name, role, is_active) FROM users WHERE id = $1", {db::P(id)});
        return r && r->Size() ? (*r)[0].String(0) : "gone";
    };

    // Acting on someone else, by the target's role.
    struct Act {
        const char* method;
        const char* suffix;
        const char* body;
    };
    // Activity is changed both through the general update and through the dedicated routes, so
    // that neither way gets around the rule.
    const Act acts[] = {{"PUT", "", R"({"name":"Renamed"})"},
                        {"PUT", "", R"({"is_active":false})"},
                        {"PUT", "/deactivate", ""},
                        {"PUT", "/activate", ""},
                        {"DELETE", "", ""}};
    struct Manage {
        const SeededUser* actor;
        // Only a role is named here, as a new user with that role is seeded for every act.
        const char* target;
        bool allowed;
    } manage[] = {
        {&admin, "admin", true},         {&admin, "manager", true},     {&admin, "cashier", true},
        {&admin, "waiter", true},        {&admin, "superadmin", false}, {&manager, "admin", false},
        {&manager, "manager", true},     {&manager, "cashier", true},   {&manager, "waiter", true},
        {&manager, "superadmin", false},
    };
    for (const auto& m : manage) {
        // The ten pairs and five acts make 50 requests. Each has its own target, because a delete
        // or a deactivation would spoil the user for the next act.
        for (const auto& a : acts) {
            SCOPED_TRACE(fmt::format("{} {} {}{} {}", m.actor->role, m.target, a.method, a.suffix, a.body));
            auto target =
                SeedUser(*server_, tenant_->organization_id, m.target, "password123", std::nullopt, false);
            // Read before the request, so a refused act can be shown to have changed nothing.
            const std::string before = row(target.id);
            auto r = client_->Request(a.method, "/api/v1/users/" + target.id.String() + a.suffix, a.body,
                                      m.actor->Auth());
            if (m.allowed) {
                EXPECT_EQ(r.status, 200) << r.body;
            } else {
                EXPECT_EQ(r.status, 403);
                EXPECT_EQ(r.body, refused);
                EXPECT_EQ(row(target.id), before);
            }
        }
    }

    // Giving a role, on create and by update; superadmin is not a role these routes know.
    struct Give {
        const SeededUser* actor;
        const char* role;
        // The expected statuses for creating a user with the role and for changing a waiter to it.
        // Superadmin gives 400 even for a manager, so the role name is validated before the
        // question of who may give it. A manager giving admin passes validation and is then
        // refused with 403.
        int created, updated;
    } gives[] = {
        {&admin, "admin", 201, 200},        {&admin, "manager", 201, 200},    {&admin, "cashier", 201, 200},
        {&admin, "waiter", 201, 200},       {&admin, "superadmin", 400, 400}, {&manager, "admin", 403, 403},
        {&manager, "manager", 201, 200},    {&manager, "cashier", 201, 200},  {&manager, "waiter", 201, 200},
        {&manager, "superadmin", 400, 400},
    };
    for (const auto& g : gives) {
        SCOPED_TRACE(fmt::format("{} gives {}", g.actor->role, g.role));
        // Each request uses a new address, so a taken email cannot be the cause of a failure.
        auto created = client_->Post("/api/v1/users", json::Dump(NewUser(Unique("give"), "secret", g.role)),
                                     g.actor->Auth());
        EXPECT_EQ(created.status, g.created) << created.body;
        if (g.created == 403) {
            EXPECT_EQ(created.body, refused);
        }
        // Both actors may manage a waiter, so a refusal can only come from the role being given.
        auto waiter =
            SeedUser(*server_, tenant_->organization_id, "waiter", "password123", std::nullopt, false);
        auto updated = client_->Put("/api/v1/users/" + waiter.id.String(),
                                    json::Dump(OrderedJson{{"role", g.role}}), g.actor->Auth());
        EXPECT_EQ(updated.status, g.updated) << updated.body;
        if (g.updated == 403) {
            // The string is the name "Seeded waiter", the role "waiter" and t for active, exactly
            // as seeded.
            EXPECT_EQ(row(waiter.id), "Seeded waiter waiter t");
        }
    }

    // On oneself: what would change one's own role or remove oneself is refused.
    struct Self {
        const SeededUser* actor;
        const char* method;
        const char* suffix;
        const char* body;
        // Naming the current role is allowed, as it changes nothing. Activating oneself is also
        // allowed, while deactivating, by either route, counts as removing oneself.
        int status;
    } self[] = {
        {&manager, "PUT", "", R"({"role":"admin"})", 403},
        {&manager, "PUT", "", R"({"role":"cashier"})", 403},
        {&admin, "PUT", "", R"({"role":"manager"})", 403},
        {&admin, "PUT", "", R"({"is_active":false})", 403},
        {&manager, "PUT", "/deactivate", "", 403},
        {&admin, "PUT", "/deactivate", "", 403},
        {&manager, "DELETE", "", "", 403},
        {&admin, "DELETE", "", "", 403},
        {&admin, "PUT", "", R"({"role":"admin","name":"Still admin"})", 200},  // the same role is no change
        {&manager, "PUT", "", R"({"name":"Renamed manager"})", 200},
        {&manager, "PUT", "/activate", "", 200},
    };
    for (const auto& s : self) {
        SCOPED_TRACE(fmt::format("{} on self: {}{} {}", s.actor->role, s.method, s.suffix, s.body));
        // Read anew for each case, since an earlier one that succeeded may have renamed the actor.
        const std::string before = row(s.actor->id);
        auto r = client_->Request(s.method, "/api/v1/users/" + s.actor->id.String() + s.suffix, s.body,
                                  s.actor->Auth());
        EXPECT_EQ(r.status, s.status) << r.body;
        if (s.status == 403) {
            EXPECT_EQ(r.body, refused);
            EXPECT_EQ(row(s.actor->id), before);
        }
    }
    // A manager trying another organization's admin learns nothing more than of a missing user.
    auto foreign =
        client_->Put("/api/v1/users/" + other_->admin.id.String() + "/deactivate", "", manager.Auth());
    // The target is an admin, whom a manager may not touch at home, yet the answer is not the role
    // guard's 403. Finding the user within the caller's organization therefore comes first, and
    // the refusal does not give away the foreign user's role.
    EXPECT_EQ(foreign.body, ServiceBody("user not found: record not found"));
}
