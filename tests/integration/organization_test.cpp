// Sign-up and organization administration through HTTP against the real database.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "support/fixtures.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Takes the first eight characters of a random UUID. Nothing in this fixture deletes rows between
// tests, so names and e-mails carry a tag to keep one test's sign-ups from running into the
// uniqueness checks because of another's.
std::string Tag() { return Uuid::NewV4().String().substr(0, 8); }

// A body that passes the sign-up checks, so a test can change one field and know what caused the
// answer. The organization phone, outlet address and outlet timezone are optional and left out
// here; tests add them where they matter. Two bodies built from different tags share neither an
// organization e-mail nor an admin e-mail.
OrderedJson SignUpBody(const std::string& tag) {
    return {{"organization_name", "Org " + tag},
            {"organization_email", "org-" + tag + "@example.com"},
            {"plan_type", "basic"},
            {"admin_name", "Admin " + tag},
            {"admin_email", "admin-" + tag + "@example.com"},
            {"admin_password", "secret1"},
            {"outlet_name", "Main " + tag},
            {"outlet_currency", "USD"}};
}

// Builds the complete expected error body. Tests compare it with the response as text, so key
// order counts: OrderedJson keeps the order of insertion, giving success, data, errors and, inside
// the single error, code, entity, cause.
std::string Envelope(const std::string& code, const std::string& entity, const std::string& cause) {
    return json::Dump(OrderedJson{
        {"success", false},
        {"data", nullptr},
        {"errors", OrderedJson::array({{{"code", code}, {"entity", entity}, {"cause", cause}}})}});
}
std::string RequestError(const std::string& code, const std::string& cause) {
    return Envelope(code, "request", cause);
}
// Failures reported by the service carry code 900, and the tests below expect them with status
// 500, even for conflicts and missing records. Refused input goes through RequestError and status
// 400 instead.
std::string ServiceError(const std::string& cause) { return Envelope("900", "organization_service", cause); }

// Returns the keys in the order they appear in the document. Comparing the result with a vector
// therefore fails on a missing, an additional or a reordered field.
std::vector<std::string> Keys(const OrderedJson& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// One server, one seeded tenant and one superadmin serve the whole suite, while each test gets a
// client of its own. Changes to the shared tenant stay visible to later tests, so a test must not
// rely on values of it that another test rewrites, such as its organization e-mail.
class OrganizationTest : public ::testing::Test {
protected:
    // The order matters: the tenant is seeded through the server, and the superadmin is placed in
    // the tenant's organization, so its id must exist first.
    static void SetUpTestSuite() {
        server_ = new TestServer();
        tenant_ = new SeededTenant(SeedTenant(*server_));
        superadmin_ = new SeededUser(SeedUser(*server_, tenant_->organization_id, "superadmin"));
    }
    // Runs in reverse order of creation, so the server goes last.
    static void TearDownTestSuite() {
        delete superadmin_;
        delete tenant_;
        delete server_;
    }
    static TestServer* server_;
    static SeededTenant* tenant_;
    static SeededUser* superadmin_;
    // The initializer runs when gtest constructs the fixture object for a test, which is after
    // SetUpTestSuite, so server_ is already set by then.
    std::unique_ptr<HttpClient> client_ = server_->Client();

    // Sends no authorization header, since signing up needs no account. The status is left for the
    // caller to check.
    HttpResponse SignUp(const OrderedJson& body) {
        return client_->Post("/api/v1/organizations", json::Dump(body));
    }
    // Expects a query that yields one row with an integer in its first column. A failed query
    // records a test failure and returns -1, which no real count can equal, so the caller's
    // comparison fails too instead of reading a missing result.
    int64_t Count(const std::string& sql, const db::Params& params) {
        auto r = server_->Pool().ExecWrite(sql, params);
        EXPECT_TRUE(r.has_value());
        return r ? (*r)[0].Int(0) : -1;
    }
    // Waits, within bounds, until `n` statements of this database are waiting for a row lock.
    bool LockWaiters(int64_t n) {
        // 1000 rounds with a pause of 10 ms bound the wait at roughly ten seconds plus the time of
        // the queries. A failed query counts as "not yet" and is tried again.
        for (int i = 0; i < 1000; ++i) {
            // The count covers all sessions of the current database and is not tied to a
            // particular row. It tells a test that its own requests are blocked only while nothing
            // else in that database waits for a lock.
            auto r = server_->Pool().ExecRead(
                "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                "wait_event_type = 'Lock'");
            if (r && (*r)[0].Int(0) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Locks the organization's row in a transaction of its own; once `release` is set, runs
    // `last` (if any) in that transaction and commits.
    std::future<Status> HoldRow(const Uuid& id, std::promise<void>& locked, std::shared_future<void> release,
                                std::string last = {}) {
        // The task holds `locked` by reference, so the caller's promise must outlive it. The
        // future returned by std::async blocks in its destructor until the task ends; a caller
        // that leaves its scope without setting `release` would hang there. That is why the tests
        // set `release` before any assertion that can return early.
        return std::async(std::launch::async, [this, id, &locked, release, last] {
            return server_->Pool().Transaction([&]() -> Status {
                auto r = server_->Pool().ExecWrite("SELECT id FROM organizations WHERE id = $1 FOR UPDATE",
                                                   {db::P(id)});
                // Signalled before the result is examined, so that a failed lock query cannot
                // leave the test waiting forever. The failure still reaches the test through the
                // returned status.
                locked.set_value();
                if (!r) return std::unexpected(r.error());
                // The transaction stays open here, and with it the row lock, until the test has
                // seen the other requests queue up.
                release.wait();
                // The statement is given the organization id as its only parameter, so it must use
                // $1 and nothing further.
                if (!last.empty())
                    if (auto done = server_->Pool().ExecWrite(last, {db::P(id)}); !done)
                        return std::unexpected(done.error());
                return {};
            });
        });
    }
    // Writes the row directly, without the API's checks and without an admin or outlet. Having no
    // dependent rows, such an organization can later be deleted through the API. Its e-mail stays
    // unset, so it never takes part in an e-mail conflict unless a test gives it one. A failed
    // insert is recorded as a test failure, but the id is returned all the same.
    Uuid InsertOrganization(const std::string& name, const std::string& plan = "basic") {
        Uuid id = Uuid::NewV4();
        EXPECT_TRUE(server_->Pool()
                        .ExecWrite("INSERT INTO organizations (id, name, plan_type) VALUES ($1, $2, $3)",
                                   {db::P(id), db::P(name), db::P(plan)})
                        .has_value());
        return id;
    }
};
TestServer* OrganizationTest::server_ = nullptr;
SeededTenant* OrganizationTest::tenant_ = nullptr;
SeededUser* OrganizationTest::superadmin_ = nullptr;

}  // namespace

TEST_F(OrganizationTest, SignUpCreatesOrganizationAdminAndOutlet) {
    auto tag = Tag();
    auto body = SignUpBody(tag);
    body["outlet_currency"] = "eur";  // not normalised
    body["outlet_timezone"] = "Europe/Paris";
    auto r = SignUp(body);
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = OrderedJson::parse(r.body);
    EXPECT_EQ(j["success"], true);
    EXPECT_TRUE(j["errors"].is_null());
    const auto& d = j["data"];
    // Compares order as well as presence, because the body was parsed into an ordered document.
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"organization", "admin_user", "default_outlet"}));
    EXPECT_EQ(Keys(d["organization"]), (std::vector<std::string>{"id", "name", "email", "phone_number",
                                                                 "plan_type", "created_at", "updated_at"}));
    EXPECT_EQ(d["organization"]["name"], "Org " + tag);
    EXPECT_TRUE(d["organization"]["phone_number"].is_null());

    const auto& admin = d["admin_user"];
    EXPECT_EQ(admin["organization_id"], d["organization"]["id"]);
    // The first admin belongs to the organization as a whole and is not bound to the outlet
    // created alongside.
    EXPECT_TRUE(admin["outlet_id"].is_null());
    EXPECT_EQ(admin["role"], "admin");
    // Dumped to text to tell an empty object from null or an empty array.
    EXPECT_EQ(json::Dump(admin["permissions"]), "{}");
    EXPECT_EQ(admin["is_active"], true);

    const auto& outlet = d["default_outlet"];
    EXPECT_EQ(Keys(outlet), (std::vector<std::string>{"id", "organization_id", "name", "address",
                                                      "phone_number", "business_type", "currency", "tax_rate",
                                                      "is_active", "created_at", "updated_at"}));
    // Fields omitted from the request come back in two ways: address and business type as empty
    // strings, the phone number as null.
    EXPECT_EQ(outlet["address"], "");
    EXPECT_TRUE(outlet["phone_number"].is_null());
    EXPECT_EQ(outlet["business_type"], "");
    EXPECT_EQ(outlet["currency"], "eur");
    EXPECT_EQ(outlet["tax_rate"], 0);
    EXPECT_EQ(outlet["is_active"], true);

    auto org_id = Uuid::ParseOrNil(d["organization"]["id"].get<std::string>());
    // Expects exactly one user in the new organization, and that its permissions are stored as an
    // empty JSON object and not as a database null.
    EXPECT_EQ(Count("SELECT count(*) FROM users WHERE organization_id = $1 AND permissions = '{}'::jsonb",
                    {db::P(org_id)}),
              1);
    // The timezone is not among the outlet's response fields checked above, so the table is the
    // only place here to see that it was kept.
    EXPECT_EQ(Count("SELECT count(*) FROM outlets WHERE organization_id = $1 AND timezone = 'Europe/Paris'",
                    {db::P(org_id)}),
              1);
    // Login yields an empty token on failure, so a non-empty one shows that the stored password
    // hash matches the password sent at sign-up.
    EXPECT_FALSE(Login(*server_, "admin-" + tag + "@example.com", "secret1").empty());

    // without an organization e-mail there is no uniqueness check: two may share a null e-mail
    for (const char* email : std::initializer_list<const char*>{"", nullptr}) {
        // The first pass sends an empty string, the second drops the key altogether. A new tag
        // each time gives a new admin e-mail, so only the organization e-mail is alike between the
        // sign-ups.
        auto b = SignUpBody(Tag());
        if (email)
            b["organization_email"] = email;
        else
            b.erase("organization_email");
        auto again = SignUp(b);
        EXPECT_EQ(again.status, 200) << again.body;
    }
}

TEST_F(OrganizationTest, SignUpChecksInOrder) {
    auto base = SignUpBody(Tag());
    // Starts from a fresh copy of the valid body for each call, so changes do not pile up from
    // case to case. It can also add keys that the base lacks, such as organization_phone_number.
    auto with = [&](std::initializer_list<std::pair<const char*, OrderedJson>> changes) {
        auto b = base;
        for (const auto& [k, v] : changes) b[k] = v;
        return json::Dump(b);
    };
    // Code 303 stands for a required value that is missing or blank, 310 for one that is present
    // but malformed. A plan_type of one space gives 303, while "Basic" gives 310 because the
    // comparison is case-sensitive. The checks follow the order of the fields, not of the codes:
    // with an empty currency and the password "123", the password's 310 is reported before the
    // currency's 303.
    struct Case {
        std::string body;
        std::string code;
        std::string cause;
    } cases[] = {
        {with({{"organization_name", " \t"}}), "303", "organization_name is required"},
        {with({{"organization_name", std::string(256, 'n')}}), "310",
         "organization_name must be between 1 and 255 characters"},
        {with({{"organization_email", "no-at-sign"}}), "310", "organization_email format is invalid"},
        {with({{"organization_phone_number", "0123"}}), "310", "organization_phone_number format is invalid"},
        {with({{"plan_type", " "}}), "303", "plan_type is required"},
        {with({{"plan_type", "Basic"}}), "310", "invalid plan_type"},
        {with({{"admin_name", ""}}), "303", "admin_name is required"},
        {with({{"admin_name", std::string(256, 'a')}}), "310",
         "admin_name must be between 1 and 255 characters"},
        {with({{"admin_email", ""}}), "303", "admin_email is required"},
        {with({{"admin_email", "admin@localhost"}}), "310", "admin_email format is invalid"},
        {with({{"admin_password", "   "}}), "303", "admin_password is required"},
        {with({{"admin_password", "12345"}}), "310", "admin_password must be at least 6 characters"},
        {with({{"outlet_name", ""}}), "303", "outlet_name is required"},
        {with({{"outlet_name", std::string(256, 'o')}}), "310",
         "outlet_name must be between 1 and 255 characters"},
        {with({{"outlet_currency", ""}}), "303", "outlet_currency is required"},
        {with({{"outlet_currency", "EURO"}}), "310", "outlet_currency must be exactly 3 characters"},
        // the first failing check wins
        {with({{"plan_type", "gold"}, {"organization_email", "bad"}}), "310",
         "organization_email format is invalid"},
        {with({{"outlet_currency", ""}, {"admin_password", "123"}}), "310",
         "admin_password must be at least 6 characters"},
    };
    // Posts the text directly, as the cases are already serialized, and compares the whole body so
    // that a second error in the list would be noticed.
    for (const auto& c : cases) {
        auto r = client_->Post("/api/v1/organizations", c.body);
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.body, RequestError(c.code, c.cause)) << c.body;
    }
    // blank optional e-mail and phone are not checked; name of exactly 255 bytes passes
    auto ok = SignUp(OrderedJson::parse(with({{"organization_email", " "},
                                              {"organization_phone_number", ""},
                                              {"organization_name", std::string(255, 'n')},
                                              {"admin_password", "123456"}})));
    // Both values sit exactly on their limits: 255 characters of name pass where 256 failed above,
    // and six characters of password pass where five failed. The base admin e-mail is still free
    // because none of the refused bodies created a user.
    EXPECT_EQ(ok.status, 200) << ok.body;

    // These bodies fail before any field check: nothing at all, truncated JSON, a number where a
    // string belongs, and an array in place of an object. Only the code and entity are fixed; the
    // cause merely has to say something.
    for (const char* body : {"", "{", R"({"organization_name": 5})", "[]"}) {
        auto r = client_->Post("/api/v1/organizations", body);
        EXPECT_EQ(r.status, 400) << body;
        auto j = r.JsonBody();
        EXPECT_EQ(j["errors"][0]["code"], "303") << body;
        EXPECT_EQ(j["errors"][0]["entity"], "request") << body;
        EXPECT_FALSE(j["errors"][0]["cause"].get<std::string>().empty()) << body;
    }
}

TEST_F(OrganizationTest, SignUpConflictsWriteNothing) {
    auto first = SignUpBody(Tag());
    ASSERT_EQ(SignUp(first).status, 200);
    // Taken after the first sign-up, as the baseline for the final comparison. It counts the whole
    // table, so the test depends on nothing else adding or removing organizations while it runs.
    int64_t orgs = Count("SELECT count(*) FROM organizations", {});

    auto same_org_email = SignUpBody(Tag());
    // Only the organization e-mail is shared. The admin e-mail comes from a new tag, so the
    // refusal can only be about the organization.
    same_org_email["organization_email"] = first["organization_email"];
    auto r = SignUp(same_org_email);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, ServiceError("organization with email " +
                                   first["organization_email"].get<std::string>() + " already exists"));

    // an admin e-mail of any organization is taken
    auto same_admin = SignUpBody(Tag());
    same_admin["admin_email"] = tenant_->admin.email;
    r = SignUp(same_admin);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, ServiceError("user with email " + tenant_->admin.email + " already exists"));
    // An unchanged total covers both refusals. In the second one the organization's own data was
    // acceptable, so this also shows that no organization is left without its admin.
    EXPECT_EQ(Count("SELECT count(*) FROM organizations", {}), orgs);
}

TEST_F(OrganizationTest, FailedSignUpLeavesNothingBehindAndCanBeRetried) {
    auto tag = Tag();
    auto body = SignUpBody(tag);
    // Looks up all three kinds of row by values derived from the tag. Each attempt in this test
    // reuses that tag, so the same check fits after each failure.
    auto nothing_written = [&] {
        EXPECT_EQ(Count("SELECT count(*) FROM organizations WHERE name = $1", {db::P("Org " + tag)}), 0);
        EXPECT_EQ(
            Count("SELECT count(*) FROM users WHERE email = $1", {db::P("admin-" + tag + "@example.com")}),
            0);
        EXPECT_EQ(Count("SELECT count(*) FROM outlets WHERE name = $1", {db::P("Main " + tag)}), 0);
    };

    body["admin_password"] = std::string(73, 'p');  // passes the checks, refused at hashing
    auto r = SignUp(body);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, ServiceError("failed to hash password: bcrypt: password length exceeds 72 bytes"));
    nothing_written();

    // the outlet insert fails after the organization and admin rows were written
    auto sql = [&](const std::string& text) {
        // ASSERT_TRUE returns only from this lambda. After a failed statement the test is marked
        // as failed but carries on with the next line.
        ASSERT_TRUE(server_->Pool().ExecWrite(text).has_value()) << text;
    };
    // Raising an exception in a BEFORE INSERT trigger makes the insert itself fail, at a point
    // where the earlier rows of the same sign-up have already been written.
    sql("CREATE FUNCTION refuse_outlet() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "RAISE EXCEPTION 'outlet refused'; END $$");
    // The WHEN condition limits the refusal to this test's outlet name, leaving other inserts
    // alone. CREATE TRIGGER accepts no bound parameters, so the tag is put into the text; it
    // consists of hexadecimal digits and needs no quoting.
    sql("CREATE TRIGGER refuse_outlet BEFORE INSERT ON outlets FOR EACH ROW WHEN (NEW.name = 'Main " + tag +
        "') EXECUTE FUNCTION refuse_outlet()");
    body["admin_password"] = "secret1";
    r = SignUp(body);
    // Both are removed before the response is judged, so a failed assertion cannot leave the
    // trigger in the shared database. The trigger must go first because it depends on the
    // function.
    sql("DROP TRIGGER refuse_outlet ON outlets");
    sql("DROP FUNCTION refuse_outlet()");
    EXPECT_EQ(r.status, 500);
    auto cause = r.JsonBody()["errors"][0]["cause"].get<std::string>();
    // rfind with position 0 can match only at the start of the string, so a result of 0 means that
    // the cause begins with this prefix.
    EXPECT_EQ(cause.rfind("failed to create default outlet: ", 0), 0u) << cause;
    EXPECT_EQ(cause.find("outlet refused"), std::string::npos) << cause;  // the database's words are logged
    nothing_written();

    body["outlet_timezone"] = "UTC";
    // 72 bytes is the longest password the hashing accepts, one fewer than the value refused
    // above. The admin e-mail is the one used in both failed attempts, so success also shows that
    // neither of them left it taken.
    body["admin_password"] = std::string(72, 'p');
    r = SignUp(body);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Count("SELECT count(*) FROM organizations WHERE name = $1", {db::P("Org " + tag)}), 1);
    // Logging in with all 72 characters checks the password at that limit from end to end.
    EXPECT_FALSE(Login(*server_, "admin-" + tag + "@example.com", std::string(72, 'p')).empty());
}

TEST_F(OrganizationTest, ListFiltersExactlyAndPages) {
    auto tag = Tag();
    auto name = "Same name " + tag;
    // Three organizations may share one name, which gives the exact search several rows to page
    // through. Two plans among them let the plan filter pick out a single row.
    InsertOrganization(name, "basic");
    InsertOrganization(name, "basic");
    InsertOrganization(name, "premium");
    auto list = [&](const std::string& query) {
        return client_->Get("/api/v1/organizations?" + query, superadmin_->Auth());
    };
    auto search = "search=Same%20name+" + tag;  // both spellings of a space

    auto p1 = list(search + "&limit=2");
    ASSERT_EQ(p1.status, 200) << p1.body;
    auto d = OrderedJson::parse(p1.body)["data"];
    EXPECT_EQ(Keys(d),
              (std::vector<std::string>{"organizations", "total_count", "page", "limit", "total_pages"}));
    EXPECT_EQ(d["organizations"].size(), 2u);
    // total_count covers all matches and not just the page: 3 matches at 2 per page give 2 pages,
    // of which this one holds 2 rows.
    EXPECT_EQ(d["total_count"], 3);
    EXPECT_EQ(d["total_pages"], 2);
    for (const auto& o : d["organizations"]) EXPECT_EQ(o["name"], name);

    // The expected numbers follow from the three rows. Page 3 of 2 is not an error: it returns no
    // rows, keeps the total of 3 and echoes page 3. Without usable values, page is 1 and limit is
    // 10, so 3 matches make 1 page; no matches make 0 pages.
    struct Case {
        std::string query;
        size_t rows;
        int total, page, limit, pages;
    } cases[] = {
        {search + "&limit=2&page=2", 1, 3, 2, 2, 2},
        {search + "&limit=2&page=3", 0, 3, 3, 2, 2},
        {search + "&plan_type=premium", 1, 1, 1, 10, 1},
        {search + "&page=abc&limit=", 3, 3, 1, 10, 1},    // unparsable values keep their defaults
        {"search=Same%20name", 0, 0, 1, 10, 0},           // part of a name matches nothing
        {"search=same%20name%20" + tag, 0, 0, 1, 10, 0},  // letter case matters
    };
    for (const auto& c : cases) {
        auto r = list(c.query);
        ASSERT_EQ(r.status, 200) << c.query << r.body;
        auto data = r.JsonBody()["data"];
        EXPECT_EQ(data["organizations"].size(), c.rows) << c.query;
        // The size check alone would not notice a null, because the JSON library reports size 0
        // for it. An empty result has to be an empty array.
        EXPECT_TRUE(data["organizations"].is_array()) << c.query;
        EXPECT_EQ(data["total_count"], c.total) << c.query;
        EXPECT_EQ(data["page"], c.page) << c.query;
        EXPECT_EQ(data["limit"], c.limit) << c.query;
        EXPECT_EQ(data["total_pages"], c.pages) << c.query;
    }

    // A value that parses but lies out of range is refused, unlike "abc" above, which falls back
    // to the default. Thus page=0 gives 400 while page=abc gives page 1, and limit=101 is refused
    // just past the maximum of 100.
    struct Bad {
        const char* query;
        const char* cause;
    } bad[] = {{"page=0", "page must be at least 1"},
               {"page=-3", "page must be at least 1"},
               {"limit=0", "limit must be between 1 and 100"},
               {"limit=101", "limit must be between 1 and 100"},
               {"plan_type=Basic", "invalid plan_type"}};
    for (const auto& b : bad) {
        auto r = list(b.query);
        EXPECT_EQ(r.status, 400) << b.query;
        EXPECT_EQ(r.body, RequestError("310", b.cause)) << b.query;
    }
}

TEST_F(OrganizationTest, ReadUpdateDelete) {
    auto auth = superadmin_->Auth();
    // Created without users or outlets, so that the delete near the end of the test can succeed.
    auto id = InsertOrganization("Editable " + Tag());
    std::string path = "/api/v1/organizations/" + id.String();

    auto got = client_->Get(path, auth);
    ASSERT_EQ(got.status, 200) << got.body;
    EXPECT_EQ(got.JsonBody()["data"]["id"], id.String());

    auto email = "edit-" + Tag() + "@example.com";
    auto updated = client_->Put(path, json::Dump(OrderedJson{{"email", email}, {"phone_number", " "}}), auth);
    ASSERT_EQ(updated.status, 200) << updated.body;
    auto u = updated.JsonBody()["data"];
    EXPECT_EQ(u["email"], email);
    EXPECT_EQ(u["phone_number"], " ");  // a blank phone number is stored as given
    // The plan was not part of the request, so it must keep its value: an update changes only the
    // fields that were sent.
    EXPECT_EQ(u["plan_type"], "basic");
    // its own e-mail again is no conflict; another organization's is
    EXPECT_EQ(client_->Put(path, json::Dump(OrderedJson{{"email", email}, {"plan_type", "enterprise"}}), auth)
                  .status,
              200);
    auto other_email = "other-" + Tag() + "@example.com";
    // Moves the shared tenant's organization to a known e-mail, so that the next request can
    // collide with it. The new e-mail stays in place for the tests that follow.
    ASSERT_EQ(client_
                  ->Put("/api/v1/organizations/" + tenant_->organization_id.String(),
                        json::Dump(OrderedJson{{"email", other_email}}), auth)
                  .status,
              200);
    EXPECT_EQ(client_->Put(path, json::Dump(OrderedJson{{"email", other_email}}), auth).body,
              ServiceError("organization with email " + other_email + " already exists"));
    // The plan comes from the earlier accepted update. Reading it after the conflict shows that
    // the accepted change was stored and that the refused one did not disturb it.
    EXPECT_EQ(client_->Get(path, auth).JsonBody()["data"]["plan_type"], "enterprise");

    // Fields are optional here, so a blank value means something else than at sign-up: an empty
    // name, e-mail or plan gives 310 "cannot be empty" and not 303. Code 303 is left for a body
    // that cannot be read or that names no field at all.
    struct Case {
        std::string body;
        std::string code;
        std::string cause;
    } checks[] = {
        {"", "303", "Invalid request body"},
        {R"({"name": 1})", "303", "Invalid request body"},
        {"{}", "303", "at least one field must be provided for update"},
        {R"({"name": " "})", "310", "name cannot be empty"},
        {json::Dump(OrderedJson{{"name", std::string(256, 'x')}}), "310",
         "name must be between 1 and 255 characters"},
        {R"({"email": ""})", "310", "email cannot be empty"},
        {R"({"email": "a@b"})", "310", "email format is invalid"},
        {R"({"phone_number": "12ab"})", "310", "phone_number format is invalid"},
        {R"({"plan_type": ""})", "310", "plan_type cannot be empty"},
        {R"({"plan_type": "gold"})", "310", "invalid plan_type"},
    };
    for (const auto& c : checks) {
        auto r = client_->Put(path, c.body, auth);
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.body, RequestError(c.code, c.cause)) << c.body;
    }

    // a tenant with outlets and users is refused by the database, and stays
    auto refused = client_->Delete("/api/v1/organizations/" + tenant_->organization_id.String(), auth);
    EXPECT_EQ(refused.status, 500);
    // Only the prefix is compared, so the test does not depend on the wording that follows it.
    EXPECT_EQ(refused.JsonBody()["errors"][0]["cause"].get<std::string>().rfind(
                  "failed to delete organization: ", 0),
              0u);
    EXPECT_EQ(client_->Get("/api/v1/organizations/" + tenant_->organization_id.String(), auth).status, 200);

    auto deleted = client_->Delete(path, auth);
    EXPECT_EQ(deleted.body,
              R"({"success":true,"data":{"message":"Organization deleted successfully"},"errors":null})");

    // Reading, updating and deleting must give the same answer once the row is gone. For the
    // delete this means that repeating it is an error and not a silent success.
    auto missing = ServiceError("organization not found: record not found");
    EXPECT_EQ(client_->Get(path, auth).body, missing);
    EXPECT_EQ(client_->Put(path, R"({"name":"x"})", auth).body, missing);
    EXPECT_EQ(client_->Delete(path, auth).body, missing);
    EXPECT_EQ(client_->Get(path, auth).status, 500);

    // The update body is valid, so the malformed id is the only thing left to refuse. It is
    // answered with 400, whereas a well-formed id without a row gives 500.
    for (const char* method : {"GET", "PUT", "DELETE"}) {
        auto r = client_->Request(method, "/api/v1/organizations/not-a-uuid", R"({"name":"x"})", auth);
        EXPECT_EQ(r.status, 400) << method;
        EXPECT_EQ(r.body, RequestError("310", "Invalid organization ID")) << method;
    }
}

// Two updates of different fields that meet on one organization: the second reads the row as
// the first left it, so neither change is lost.
TEST_F(OrganizationTest, ConcurrentUpdatesOfDifferentFieldsBothSurvive) {
    auto id = InsertOrganization("Contended " + Tag());
    std::string path = "/api/v1/organizations/" + id.String();
    std::promise<void> locked, release;
    auto holder = HoldRow(id, locked, release.get_future().share());
    // The updates may start only once the row is locked. Otherwise one of them could finish before
    // the holder arrives, and the two would never meet.
    locked.get_future().wait();
    // Each request runs on its own thread with its own client, so both can be in flight at once.
    // Path and body are copied into the task and do not depend on the caller's variables.
    auto update = [&](std::string body) {
        return std::async(std::launch::async, [this, path, body] {
            return server_->Client()->Put(path, body, superadmin_->Auth());
        });
    };
    auto renamed = update(R"({"name":"Renamed"})");
    auto phoned = update(R"({"phone_number":"+6281234567"})");
    // Kept in a variable and checked only after the release. Both requests must be waiting at the
    // same time, or they could simply run one after the other and the test would pass without any
    // contention.
    bool both_wait = LockWaiters(2);
    release.set_value();
    ASSERT_TRUE(holder.get().has_value());
    EXPECT_TRUE(both_wait);
    auto r1 = renamed.get();
    auto r2 = phoned.get();
    EXPECT_EQ(r1.status, 200) << r1.body;
    EXPECT_EQ(r2.status, 200) << r2.body;
    // Reads the stored row and not the responses. Had either request written back a full copy read
    // before it waited, one of these two columns would hold its old value again.
    auto row =
        server_->Pool().ExecRead("SELECT name, phone_number FROM organizations WHERE id = $1", {db::P(id)});
    ASSERT_TRUE(row.has_value());
    ASSERT_EQ(row->Size(), 1);
    EXPECT_EQ((*row)[0].String(0), "Renamed");
    EXPECT_EQ((*row)[0].String(1), "+6281234567");
}

// A delete that commits while an update waits for the row: the update answers as for a missing
// organization and does not bring the row back.
TEST_F(OrganizationTest, UpdateOfAnOrganizationDeletedMeanwhileAnswersMissing) {
    auto id = InsertOrganization("Doomed " + Tag());
    std::promise<void> locked, release;
    // The delete runs in the transaction that holds the lock, so the update cannot slip in between
    // the lock and the removal of the row.
    auto holder =
        HoldRow(id, locked, release.get_future().share(), "DELETE FROM organizations WHERE id = $1");
    locked.get_future().wait();
    // Capturing by reference works because the future waits for its task when destroyed, and `id`
    // was declared earlier and so outlives it.
    auto put = std::async(std::launch::async, [&] {
        return server_->Client()->Put("/api/v1/organizations/" + id.String(), R"({"name":"Revived"})",
                                      superadmin_->Auth());
    });
    // Confirms that the update really reached the locked row before the delete commits. Without
    // this, the update might arrive after the commit and test nothing more than an ordinary
    // missing organization.
    bool waits = LockWaiters(1);
    release.set_value();
    ASSERT_TRUE(holder.get().has_value());
    EXPECT_TRUE(waits);
    auto r = put.get();
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, ServiceError("organization not found: record not found"));
    // Checks the table as well, since an update written as insert-or-replace could have created
    // the row anew.
    EXPECT_EQ(Count("SELECT count(*) FROM organizations WHERE id = $1", {db::P(id)}), 0);
}

TEST_F(OrganizationTest, AdministrationIsForSuperadminsOnly) {
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    std::string one = "/api/v1/organizations/" + tenant_->organization_id.String();
    // Without a token the answer is 401; with a valid token of too low a role it is 403.
    EXPECT_EQ(client_->Get("/api/v1/organizations").status, 401);
    EXPECT_EQ(client_->Get("/api/v1/organizations", manager.Auth()).status, 403);
    // An admin is refused even for the organization they belong to, so the role decides here and
    // not membership.
    EXPECT_EQ(client_->Get(one, tenant_->admin.Auth()).status, 403);
    EXPECT_EQ(client_->Delete(one, tenant_->admin.Auth()).status, 403);
    // and a superadmin gets nothing of the tenant endpoints
    EXPECT_EQ(client_->Get("/api/v1/outlets/list", superadmin_->Auth()).status, 403);
}

TEST_F(OrganizationTest, HandlerLogLines) {
    // Capturing starts before the first request, so that the lines of all four requests below are
    // seen.
    CaptureStdout out;
    auto bad_check = SignUpBody(Tag());
    bad_check["plan_type"] = "gold";
    SignUp(bad_check);  // a refused sign-up check is not logged
    client_->Post("/api/v1/organizations", "{");
    client_->Get("/api/v1/organizations/" + Uuid::NewV4().String(), superadmin_->Auth());
    client_->Get("/api/v1/organizations/x", superadmin_->Auth());
    std::vector<Json> lines;
    std::istringstream in(out.Text());
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, text that is not JSON comes back as a discarded value. Such
        // output and the lines of other components are skipped, leaving only those whose message
        // starts with the handler's prefix.
        auto j = Json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.value("msg", "").rfind("OrganizationHandler::", 0) == 0)
            lines.push_back(j);
    }
    // Four requests leave three lines, because the refused plan type writes none. The requests run
    // one after the other, so the lines stand in the same order. Stopping here on a wrong count
    // keeps the indexing below within bounds.
    ASSERT_EQ(lines.size(), 3u) << out.Text();
    EXPECT_EQ(lines[0]["msg"], "OrganizationHandler::CreateOrganization -> request binding failed");
    EXPECT_FALSE(lines[0]["Error"].is_null());
    EXPECT_EQ(lines[1]["msg"],
              "OrganizationHandler::GetOrganization -> Failed to get organization from service");
    // The logged error joins code, entity and cause with colons, the same three values that the
    // response carries as separate fields.
    EXPECT_EQ(lines[1]["Error"], "900: organization_service: organization not found: record not found");
    EXPECT_EQ(lines[2]["msg"], "OrganizationHandler::GetOrganization -> Invalid organization ID");
    for (const auto& l : lines) EXPECT_EQ(l["level"], "error");
}

// The whole tenant story through the API: sign up, log in, look after the outlet and its
// printer, and the operator administering organizations.
TEST_F(OrganizationTest, TenantLifecycleThroughTheApi) {
    auto tag = Tag();
    auto body = SignUpBody(tag);
    body["outlet_address"] = "1 Harbour Street";
    auto signed_up = SignUp(body);
    ASSERT_EQ(signed_up.status, 200) << signed_up.body;
    auto d = signed_up.JsonBody()["data"];
    auto org_id = d["organization"]["id"].get<std::string>();
    auto outlet_id = d["default_outlet"]["id"].get<std::string>();

    auto token = Login(*server_, "admin-" + tag + "@example.com", "secret1");
    ASSERT_FALSE(token.empty());
    Headers admin = {{"Authorization", "Bearer " + token}};

    auto outlet = client_->Get("/api/v1/outlets/" + outlet_id, admin);
    ASSERT_EQ(outlet.status, 200) << outlet.body;
    EXPECT_EQ(outlet.JsonBody()["data"]["address"], "1 Harbour Street");
    auto changed =
        client_->Put("/api/v1/outlets/" + outlet_id, R"({"name":"Harbour","tax_rate":0.2})", admin);
    ASSERT_EQ(changed.status, 200) << changed.body;
    // Sign-up created a single outlet, so the first entry of the list has to be the renamed one.
    EXPECT_EQ(client_->Get("/api/v1/outlets/list", admin).JsonBody()["data"]["outlets"][0]["name"],
              "Harbour");

    auto printer = client_->Put("/api/v1/outlets/printer-setting/" + outlet_id,
                                R"({"paper_size":"58mm","footer":"See you soon"})", admin);
    ASSERT_EQ(printer.status, 200) << printer.body;
    auto profile = client_->Get("/api/v1/outlets/printer-setting/" + outlet_id, admin).JsonBody()["data"];
    // The printer request did not send an outlet name. The profile shows the outlet's current one,
    // "Harbour", and not the name given at sign-up.
    EXPECT_EQ(profile["outlet_name"], "Harbour");
    EXPECT_EQ(profile["paper_size"], "58mm");
    EXPECT_EQ(profile["footer"], "See you soon");

    // the operator: another tenant's admin promoted in the database
    auto op_tag = Tag();
    ASSERT_EQ(SignUp(SignUpBody(op_tag)).status, 200);
    auto op_email = "admin-" + op_tag + "@example.com";
    ASSERT_TRUE(server_->Pool()
                    .ExecWrite("UPDATE users SET role = 'superadmin' WHERE email = $1", {db::P(op_email)})
                    .has_value());
    // Logs in only after the role was changed, so the token is issued to a user who already is a
    // superadmin.
    Headers op = {{"Authorization", "Bearer " + Login(*server_, op_email, "secret1")}};

    auto listed = client_->Get("/api/v1/organizations?search=Org%20" + tag, op);
    ASSERT_EQ(listed.status, 200) << listed.body;
    // The search matches the exact name and the tag makes it unique, so the first entry can only
    // be this tenant.
    EXPECT_EQ(listed.JsonBody()["data"]["organizations"][0]["id"], org_id);
    EXPECT_EQ(client_->Get("/api/v1/organizations/" + org_id, op).JsonBody()["data"]["name"], "Org " + tag);
    auto upgraded = client_->Put("/api/v1/organizations/" + org_id, R"({"plan_type":"premium"})", op);
    EXPECT_EQ(upgraded.JsonBody()["data"]["plan_type"], "premium");
    // the tenant's own staff cannot reach the administration
    EXPECT_EQ(client_->Get("/api/v1/organizations/" + org_id, admin).status, 403);

    // deleting removes only the organization row: an organization without dependants goes
    auto empty = InsertOrganization("Dormant " + tag);
    auto gone = client_->Delete("/api/v1/organizations/" + empty.String(), op);
    EXPECT_EQ(gone.status, 200) << gone.body;
    // The deleted organization now gets the same status 500 as any missing one.
    EXPECT_EQ(client_->Get("/api/v1/organizations/" + empty.String(), op).status, 500);
}
