// The outlets of the caller's organization through HTTP against the real database.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Gives the full text of a 400 body. Tests compare it with the raw body as a string, so the order
// of the keys counts as much as their values, and OrderedJson keeps them in the order written
// here.
std::string RequestError(const std::string& cause) {
    return json::Dump(OrderedJson{
        {"success", false},
        {"data", nullptr},
        {"errors", OrderedJson::array({{{"code", "310"}, {"entity", "request"}, {"cause", cause}}})}});
}
// The same envelope for refusals from the service. Tests expect it when the outlet cannot be found
// for the caller, an answer that comes with status 500 and not 404.
std::string ServiceError(const std::string& cause) {
    return json::Dump(OrderedJson{
        {"success", false},
        {"data", nullptr},
        {"errors", OrderedJson::array({{{"code", "900"}, {"entity", "outlet_service"}, {"cause", cause}}})}});
}

// The server, the signed-up organization and the seeded one are built once and shared by the tests
// of this suite, so a test that changes an outlet or counts rows exactly seeds its own tenant. The
// signed-up organization acts as the caller, and the seeded one owns what that caller must not
// reach.
class OutletTest : public ::testing::Test {
protected:
    // A tenant made by the real sign-up (its outlet has no address), and a seeded one.
    static void SetUpTestSuite() {
        server_ = new TestServer();
        // Eight characters of a random UUID keep the organization name and the admin's email apart
        // from those of earlier runs. The login below must use the same tag and password as the
        // sign-up body.
        auto tag = Uuid::NewV4().String().substr(0, 8);
        OrderedJson body = {{"organization_name", "Signed " + tag},
                            {"plan_type", "basic"},
                            {"admin_name", "Admin"},
                            {"admin_email", "outlets-" + tag + "@example.com"},
                            {"admin_password", "secret1"},
                            {"outlet_name", "First"},
                            {"outlet_timezone", "Asia/Jakarta"},
                            {"outlet_currency", "IDR"}};
        auto r = server_->Client()->Post("/api/v1/organizations", json::Dump(body));
        auto d = r.JsonBody()["data"];
        signed_outlet_ = new std::string(d["default_outlet"]["id"].get<std::string>());
        signed_auth_ = new Headers{
            {"Authorization", "Bearer " + Login(*server_, "outlets-" + tag + "@example.com", "secret1")}};
        other_ = new SeededTenant(SeedTenant(*server_));
    }
    static void TearDownTestSuite() {
        // Released in the reverse order of creation, the server last because the other objects
        // were made through it.
        delete other_;
        delete signed_auth_;
        delete signed_outlet_;
        delete server_;
    }
    static TestServer* server_;
    static std::string* signed_outlet_;
    static Headers* signed_auth_;
    static SeededTenant* other_;
    // GoogleTest constructs a new fixture object for each test, after SetUpTestSuite has run, so
    // server_ is already set here and no test shares its client with another.
    std::unique_ptr<HttpClient> client_ = server_->Client();
};
// Non-inline static members need these definitions outside the class. They stay null until
// SetUpTestSuite fills them.
TestServer* OutletTest::server_ = nullptr;
std::string* OutletTest::signed_outlet_ = nullptr;
Headers* OutletTest::signed_auth_ = nullptr;
SeededTenant* OutletTest::other_ = nullptr;

}  // namespace

// Relies on the signed-up outlet being the only one of its organization and on no other test
// updating it, since it expects the defaults left by the sign-up.
TEST_F(OutletTest, SignUpOutletWithoutAddressIsReadListedAndUpdated) {
    std::string path = "/api/v1/outlets/" + *signed_outlet_;
    auto got = client_->Get(path, *signed_auth_);
    ASSERT_EQ(got.status, 200) << got.body;
    // Parsed as OrderedJson so that the loop below meets the keys in the order they were sent. The
    // comparison is exact: an added, missing or moved key fails it.
    auto o = OrderedJson::parse(got.body)["data"];
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "organization_id", "name", "address", "phone_number",
                                              "business_type", "currency", "tax_rate", "is_active",
                                              "created_at", "updated_at"}));  // never the timezone
    // The sign-up sent no address, phone number, business type or tax rate. A missing address
    // reads as an empty string, while a missing phone number is null.
    EXPECT_EQ(o["address"], "");
    EXPECT_TRUE(o["phone_number"].is_null());
    EXPECT_EQ(o["business_type"], "restaurant");
    EXPECT_EQ(o["currency"], "IDR");
    EXPECT_EQ(o["tax_rate"], 0);

    auto list = client_->Get("/api/v1/outlets/list", *signed_auth_).JsonBody()["data"];
    ASSERT_EQ(list["outlets"].size(), 1u);
    EXPECT_EQ(list["outlets"][0]["address"], "");
    EXPECT_EQ(list["outlets"][0]["business_type"], "restaurant");

    // an empty body changes nothing but the update time
    auto same = client_->Put(path, "{}", *signed_auth_);
    ASSERT_EQ(same.status, 200) << same.body;
    auto s = same.JsonBody()["data"];
    EXPECT_EQ(s["address"], "");
    EXPECT_EQ(s["name"], o["name"]);
    EXPECT_NE(s["updated_at"], o["updated_at"]);
    // A fresh read must give the very timestamp the update answered with, so the answer has to
    // show the stored value and not a time taken separately.
    EXPECT_EQ(client_->Get(path, *signed_auth_).JsonBody()["data"]["updated_at"], s["updated_at"]);
}

// Runs on its own tenant with a known number of outlets: the one that comes with SeedTenant plus
// two more make the 3 expected in total_count throughout.
TEST_F(OutletTest, ListPagesTheCallersOutletsOnly) {
    TestServer server;
    auto t = SeedTenant(server);
    SeedOutlet(server, t.organization_id, "Second");
    SeedOutlet(server, t.organization_id, "Third");
    SeedTenant(server);  // outlets of another organization never show
    auto client = server.Client();
    // The page count rounds up: 3 outlets at 2 a page give 2 pages, the second with 1 row. A page
    // past the end is no error; it answers 200 with no rows and repeats the page asked for. Values
    // that are not numbers, or are empty, fall back to page 1 and limit 10.
    struct Case {
        std::string query;
        size_t rows;
        int page, limit, pages;
    } cases[] = {
        {"", 3, 1, 10, 1},
        {"?limit=2", 2, 1, 2, 2},
        {"?limit=2&page=2", 1, 2, 2, 2},
        {"?limit=2&page=5", 0, 5, 2, 2},
        {"?limit=abc&page=", 3, 1, 10, 1},
        // accepted, but they do not narrow the list
        {"?business_type=bar&search=nothing-like-this&is_active=false", 3, 1, 10, 1},
        {"?is_active=maybe", 3, 1, 10, 1},
    };
    for (const auto& c : cases) {
        auto r = client->Get("/api/v1/outlets/list" + c.query, t.admin.Auth());
        ASSERT_EQ(r.status, 200) << c.query << r.body;
        auto d = r.JsonBody()["data"];
        EXPECT_EQ(d["outlets"].size(), c.rows) << c.query;
        EXPECT_EQ(d["total_count"], 3) << c.query;
        EXPECT_EQ(d["page"], c.page) << c.query;
        EXPECT_EQ(d["limit"], c.limit) << c.query;
        EXPECT_EQ(d["total_pages"], c.pages) << c.query;
        // The total alone would not show whose rows came back, so the owner of each row is checked
        // too.
        for (const auto& o : d["outlets"]) EXPECT_EQ(o["organization_id"], t.organization_id.String());
    }
    // Numbers out of range are refused, unlike the unreadable ones above that fall back to
    // defaults. The business type is checked although it does not filter, and its case matters:
    // "bar" passes and "Bar" does not.
    struct Bad {
        const char* query;
        const char* cause;
    } bad[] = {
        {"?page=0", "page must be greater than 0"},      {"?page=-1", "page must be greater than 0"},
        {"?limit=0", "limit must be greater than 0"},    {"?limit=101", "limit cannot exceed 100"},
        {"?business_type=pub", "invalid business type"}, {"?business_type=Bar", "invalid business type"}};
    for (const auto& b : bad) {
        auto r = client->Get(std::string("/api/v1/outlets/list") + b.query, t.admin.Auth());
        EXPECT_EQ(r.status, 400) << b.query;
        EXPECT_EQ(r.body, RequestError(b.cause)) << b.query;
    }

    // an organization without outlets still has one page
    Uuid empty = Uuid::NewV4();
    // Inserted directly because SeedTenant would bring an outlet along.
    ASSERT_TRUE(
        server.Pool()
            .ExecWrite("INSERT INTO organizations (id, name, plan_type) VALUES ($1, 'Empty', 'basic')",
                       {db::P(empty)})
            .has_value());
    auto lonely = SeedUser(server, empty, "manager");
    auto d = client->Get("/api/v1/outlets/list", lonely.Auth()).JsonBody()["data"];
    // JsonBody sorts the keys, so this text has them alphabetically and says nothing about the
    // order sent. Zero rows would divide into 0 pages; the answer must still be 1.
    EXPECT_EQ(json::Dump(d), R"({"limit":10,"outlets":[],"page":1,"total_count":0,"total_pages":1})");
}

// Uses a tenant of its own because the accepted updates really change the outlet, and another test
// expects the outlet of other_ to keep its seeded name.
TEST_F(OutletTest, UpdateChecksAndStores) {
    auto t = SeedTenant(*server_);
    std::string path = "/api/v1/outlets/" + t.outlet_id.String();
    auto auth = t.admin.Auth();
    std::string e_acute = "\xC3\xA9";
    // std::string(n, c) repeats a single byte only, and this character takes two in UTF-8. 255
    // copies are 510 bytes, which a limit counted in bytes would refuse.
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Most limits are tried from both sides: 500 characters of address pass and 501 fail, a tax
    // rate of 1 passes and 1.01 fails. The cases run in turn on one outlet, so what an accepted
    // one stores is still there for the next.
    struct Case {
        std::string body;
        std::string cause;  // empty: accepted
    } cases[] = {
        {"", "Invalid request body"},
        {R"({"tax_rate":"high"})", "Invalid request body"},
        {R"({"name":""})", "name must be between 1 and 255 characters"},
        {json::Dump(OrderedJson{{"name", std::string(256, 'n')}}),
         "name must be between 1 and 255 characters"},
        {json::Dump(OrderedJson{{"name", repeat(e_acute, 255)}}), ""},  // characters, not bytes
        {R"({"address":""})", "address must be between 1 and 500 characters"},
        {json::Dump(OrderedJson{{"address", std::string(501, 'a')}}),
         "address must be between 1 and 500 characters"},
        {json::Dump(OrderedJson{{"address", std::string(500, 'a')}}), ""},
        {R"({"phone_number":"01234567890123"})", "invalid phone number format"},
        {R"({"phone_number":"+12 3456789"})", "invalid phone number format"},
        {R"({"phone_number":"+1234567890123"})", ""},
        {R"({"tax_rate":1.01})", "tax rate must be between 0 and 1"},
        {R"({"tax_rate":-0.1})", "tax rate must be between 0 and 1"},
        {R"({"tax_rate":1})", ""},
    };
    for (const auto& c : cases) {
        auto r = client_->Put(path, c.body, auth);
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, 200) << c.body << r.body;
        } else {
            EXPECT_EQ(r.status, 400) << c.body;
            EXPECT_EQ(r.body, RequestError(c.cause)) << c.body;
        }
    }

    auto r = client_->Put(path, R"({"name":"Renamed","address":"2 Quay","tax_rate":0.075,"is_active":false})",
                          auth);
    ASSERT_EQ(r.status, 200) << r.body;
    auto d = r.JsonBody()["data"];
    EXPECT_EQ(d["name"], "Renamed");
    EXPECT_EQ(d["is_active"], false);
    // Null here even though the loop above had a phone number accepted for this same outlet.
    EXPECT_TRUE(d["phone_number"].is_null());
    // Reads the row itself, so the check does not depend on what the update answered. The rate
    // 0.075 comes back as 0.0750 because the column keeps four decimals, and the currency, which
    // the body did not send, is unchanged.
    auto row = server_->Pool().ExecRead(
        "SELECT name, address, tax_rate::text, is_active, currency FROM outlets WHERE id = $1",
        {db::P(t.outlet_id)});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)[0].String(0), "Renamed");
    EXPECT_EQ((*row)[0].String(1), "2 Quay");
    EXPECT_EQ((*row)[0].String(2), "0.0750");
    EXPECT_FALSE((*row)[0].Bool(3));
    EXPECT_EQ((*row)[0].String(4), "USD");
    // back on again
    EXPECT_EQ(client_->Put(path, R"({"is_active":true})", auth).JsonBody()["data"]["is_active"], true);
}

// The caller is the signed-up organization and the outlet belongs to the seeded one. Both cases
// must give the same body, so that the answer does not tell the caller that the id exists
// elsewhere.
TEST_F(OutletTest, AnotherOrganizationsOutletAnswersAsAMissingOne) {
    auto auth = *signed_auth_;
    std::string foreign = "/api/v1/outlets/" + other_->outlet_id.String();
    auto got = client_->Get(foreign, auth);
    EXPECT_EQ(got.status, 500);
    EXPECT_EQ(got.body, ServiceError("outlet not found: record not found"));
    auto put = client_->Put(foreign, R"({"name":"Taken over"})", auth);
    EXPECT_EQ(put.body, ServiceError("outlet not found: record not found"));
    // The refusal alone would not prove that nothing was written, so the name is read back from
    // the table.
    auto name =
        server_->Pool().ExecRead("SELECT name FROM outlets WHERE id = $1", {db::P(other_->outlet_id)});
    EXPECT_EQ((*name)[0].String(0), "Main outlet");

    std::string missing = "/api/v1/outlets/" + Uuid::NewV4().String();
    EXPECT_EQ(client_->Get(missing, auth).body, ServiceError("outlet not found: record not found"));
    EXPECT_EQ(client_->Put(missing, "{}", auth).body, ServiceError("outlet not found: record not found"));
    // A malformed id is refused as a bad request, with 400 and the request envelope, unlike a
    // well-formed id that matches nothing.
    for (const char* method : {"GET", "PUT"}) {
        auto r = client_->Request(method, "/api/v1/outlets/12345", "{}", auth);
        EXPECT_EQ(r.status, 400) << method;
        EXPECT_EQ(r.body, RequestError("Invalid outlet ID")) << method;
    }
    // The role decides here: a cashier may not list outlets, while the admin and the manager in
    // the paging test may.
    auto cashier = SeedUser(*server_, other_->organization_id, "cashier");
    EXPECT_EQ(client_->Get("/api/v1/outlets/list", cashier.Auth()).status, 403);
}
