// Categories through HTTP against the real database: checks, uniqueness, tenancy, delete guard, lists,
// and updates racing other writers of the row.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using catalog::Data;
using catalog::ExpectError;
using catalog::Unique;

namespace {

// Drives the category endpoints over HTTP as the admin of a seeded tenant and compares the
// answers, and in places the stored rows, with exact expected values. The request helpers default
// to the static `tenant_`, and tests pass `other_` where a second organization has to look in from
// outside. Because these tenants are static, new names usually go through Unique so that the
// per-organization uniqueness check does not fire by accident; the list test seeds its own tenant
// since it counts rows. The last two tests use UpdatesBehindHeldRow to make requests queue on a
// row lock at a known moment.
class CategoryTest : public TenantSuite<CategoryTest> {
protected:
    // The default argument is evaluated at each call, and C++ allows it to name `tenant_` only
    // because that member is static.
    HttpResponse Post(const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Post("/api/v1/categories", body, t.admin.Auth());
    }
    HttpResponse Put(const std::string& id, const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Put("/api/v1/categories/" + id, body, t.admin.Auth());
    }
    HttpResponse Get(const std::string& path, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/categories" + path, t.admin.Auth());
    }
    HttpResponse Delete(const std::string& id, const SeededTenant& t = *tenant_) {
        return client_->Delete("/api/v1/categories/" + id, t.admin.Auth());
    }
    std::string Create(const std::string& name, const SeededTenant& t = *tenant_) {
        return catalog::CreateCategory(*server_, t, name);
    }

    // Sends the updates while a transaction of the test holds the category's row (taken by
    // `hold_sql`), lets it go once they all wait on a lock, and returns their answers.
    std::vector<HttpResponse> UpdatesBehindHeldRow(const std::string& hold_sql, const std::string& id,
                                                   const std::vector<std::string>& bodies) {
        // `held` tells the test that the lock statement has run, and `release` tells the holder to
        // finish. The holder needs a thread of its own because its transaction stays open for as
        // long as the callback blocks.
        std::promise<void> held, release;
        auto holder = std::async(std::launch::async, [&] {
            return server_->Pool().Transaction([&]() -> Status {
                auto r = server_->Pool().ExecWrite(hold_sql, {db::P(id)});
                // Signalled before the result is checked, so a failing `hold_sql` does not leave
                // the test waiting on `held`; the error then surfaces through `holder.get()`.
                held.set_value();
                if (!r) return std::unexpected(r.error());
                release.get_future().wait();
                return {};
            });
        });
        // The requests start after the row is taken; started earlier, one of them could finish its
        // update before the lock exists and the race would not be tested.
        held.get_future().wait();
        std::vector<std::future<HttpResponse>> updates;
        for (const auto& body : bodies)
            updates.push_back(std::async(std::launch::async, [&, body] {
                // Each request runs on its own thread and asks the server for a client there, so
                // one blocked request does not keep the next from being sent.
                return server_->Client()->Put("/api/v1/categories/" + id, body, tenant_->admin.Auth());
            }));
        // Bounded: an update that never waits is let through anyway, and the checks tell.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The cast keeps the comparison signed: WaitingOnLocks answers -1 when its query fails,
        // and against an unsigned size that would become a huge number and end the wait at once.
        // With two bodies the loop goes on while the count is -1, 0 or 1.
        while (WaitingOnLocks() < static_cast<int64_t>(bodies.size()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Lets the callback return success, which ends the holder's transaction; a DELETE given as
        // `hold_sql` takes effect for the waiting updates at this point.
        release.set_value();
        EXPECT_TRUE(holder.get().has_value());
        std::vector<HttpResponse> out;
        // Collected in the order of `bodies`, whichever request got the row first, so callers can
        // match an answer to its body by index.
        for (auto& u : updates) out.push_back(u.get());
        return out;
    }
    // Counts sessions of this database that wait on a heavyweight lock with a statement naming
    // categories. The counting statement contains that word too, but it is running rather than
    // waiting on such a lock, so it does not count itself.
    int64_t WaitingOnLocks() {
        auto r = server_->Pool().ExecRead(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = "
            "'Lock' "
            "AND query LIKE '%categories%'");
        return r ? (*r)[0].Int(0) : -1;
    }
};

}  // namespace

TEST_F(CategoryTest, CreateStoresRestaurantAndAnswersEmptyMetadata) {
    auto name = Unique("Drinks");
    auto r = Post(json::Dump(
        OrderedJson{{"name", name}, {"business_type", "cafe"}, {"metadata", {{"colour", "red"}}}}));
    auto d = Data(r);
    // Fatal, because the lookups below need an object.
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["name"], name);
    EXPECT_EQ(d["organization_id"], tenant_->organization_id.String());
    EXPECT_TRUE(d["description"].is_null());
    EXPECT_EQ(d["business_type"], "restaurant");
    EXPECT_EQ(d["metadata"], Json::object());
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    // Pins the number of fields in the answer, so adding or dropping one in the API has to be
    // matched here.
    EXPECT_EQ(keys.size(), 8u);

    // Reads the row itself because the answer hides part of it: the sent type "cafe" is stored as
    // "restaurant", and the sent colour is dropped while a sort_order of 0 is stored that the API
    // shows as an empty object.
    auto row = server_->Pool().ExecRead("SELECT business_type, metadata::text FROM categories WHERE id = $1",
                                        {db::P(d["id"].get<std::string>())});
    ASSERT_TRUE(row && row->Size() == 1);
    EXPECT_EQ((*row)[0].String(0), "restaurant");
    // Parsed before comparing, so spacing in the database's text form does not matter.
    EXPECT_EQ(Json::parse((*row)[0].Text(1)), Json({{"sort_order", 0}}));
}

TEST_F(CategoryTest, CreateChecksTheBody) {
    struct Case {
        std::string body;
        std::string code;
        std::string cause;
    };
    std::string n255(255, 'n'), n256(256, 'n');
    // An unreadable body or a missing name gives 303, a value outside its limits gives 310. The
    // sizes sit one past the limit: 256 for the name, 1001 for the description. In the whitespace
    // case the raw string passes the two characters \t through, and the JSON parser turns them
    // into a tab.
    const Case cases[] = {
        {"", "303", "EOF"},
        {R"({"name": 5})", "303",
         "json: cannot unmarshal number 5 into Go struct field CreateCategoryRequest.name of type string"},
        {R"({})", "303", "name is required"},
        {R"({"name": "  \t "})", "303", "name is required"},
        {json::Dump(OrderedJson{{"name", n256}}), "310", "name must be between 1 and 255 characters"},
        {json::Dump(OrderedJson{{"name", "ok"}, {"description", std::string(1001, 'd')}}), "310",
         "description cannot exceed 1000 characters"},
        {R"({"name": "ok", "business_type": "pizzeria"})", "310", "invalid business_type"},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters so that the bodies with hundreds of filler letters do not flood a
        // failure message.
        SCOPED_TRACE(c.body.substr(0, 60));
        ExpectError(Post(c.body), 400, c.code, "request", c.cause);
    }
    // the boundaries that pass
    Data(Post(json::Dump(OrderedJson{{"name", n255}})));
    // A type of spaces alone is accepted, whereas an unknown word such as "pizzeria" above is
    // refused.
    Data(Post(json::Dump(OrderedJson{{"name", Unique("Blank type")}, {"business_type", "   "}})));
}

TEST_F(CategoryTest, UpdateChecksTheBodyAndKeepsUnsentFields) {
    auto id = Create(Unique("Mains"));
    struct Case {
        std::string body;
        std::string code;
        std::string cause;
    };
    // A blank name is answered differently here than on create: 310 "cannot be empty" instead of
    // 303 "is required", since leaving the name out is legal in an update.
    const Case cases[] = {
        {"not json", "303", "Invalid request body"},
        {"{}", "303", "at least one field must be provided for update"},
        {R"({"name": "   "})", "310", "name cannot be empty"},
        {json::Dump(OrderedJson{{"name", std::string(256, 'x')}}), "310",
         "name must be between 1 and 255 characters"},
        {json::Dump(OrderedJson{{"description", std::string(1001, 'x')}}), "310",
         "description cannot exceed 1000 characters"},
        {R"({"business_type": "diner"})", "310", "invalid business_type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        ExpectError(Put(id, c.body), 400, c.code, "request", c.cause);
    }
    ExpectError(Put("not-a-uuid", R"({"name": "x"})"), 400, "310", "request", "Invalid category ID");

    auto before = Data(Get("/" + id));
    // Metadata alone satisfies the rule that at least one field is sent, although its content does
    // not show in the answer. The changed updated_at below shows that the request still counted as
    // an update.
    auto after = Data(Put(id, R"({"metadata": {"ignored": true}})"));
    EXPECT_EQ(after["name"], before["name"]);
    EXPECT_EQ(after["metadata"], Json::object());
    EXPECT_NE(after["updated_at"], before["updated_at"]);

    auto described = Data(Put(id, R"({"description": "hot food"})"));
    EXPECT_EQ(described["description"], "hot food");
    EXPECT_EQ(described["name"], before["name"]);
}

TEST_F(CategoryTest, NamesAreUniqueWithinAnOrganizationOnly) {
    auto name = Unique("Desserts");
    auto id = Create(name);
    // Reuses the same name on purpose, so the uniqueness check must include the organization and
    // not the name alone.
    Create(name, *other_);  // another organization may use it
    ExpectError(Post(json::Dump(OrderedJson{{"name", name}})), 500, "900", "category_service",
                "category with name '" + name + "' already exists for this organization");

    // renaming to its own name skips the check; to a taken name is refused
    Data(Put(id, json::Dump(OrderedJson{{"name", name}})));
    auto second = Create(Unique("Sides"));
    ExpectError(Put(second, json::Dump(OrderedJson{{"name", name}})), 500, "900", "category_service",
                "category with name '" + name + "' already exists for this organization");
}

TEST_F(CategoryTest, AnotherOrganizationsCategoryIsAnsweredAsMissing) {
    auto id = Create(Unique("Private"));
    const std::string missing = "category not found: record not found";
    // Runs the same three requests against a category that exists elsewhere and against a random
    // id. The answers must be identical, or a caller could learn which ids exist in other
    // organizations.
    for (const auto& target : {id, Uuid::NewV4().String()}) {
        SCOPED_TRACE(target);
        ExpectError(Get("/" + target, *other_), 500, "900", "category_service", missing);
        ExpectError(Put(target, R"({"name": "stolen"})", *other_), 500, "900", "category_service", missing);
        ExpectError(Delete(target, *other_), 500, "900", "category_service", missing);
    }
    // The owner can still read the category, so the foreign DELETE above removed nothing.
    EXPECT_EQ(Data(Get("/" + id))["id"], id);
}

TEST_F(CategoryTest, DeleteIsRefusedWhileProductsRemain) {
    auto id = Create(Unique("Seasonal"));
    auto product = catalog::CreateProduct(*server_, *tenant_, id, Unique("Pumpkin pie"));
    ASSERT_TRUE(product.is_object());
    auto pid = product["id"].get<std::string>();
    // Deactivates the product first to show that the delete guard counts inactive products as
    // well; the category can go only after the product itself is deleted.
    Data(client_->Put("/api/v1/products/" + pid, R"({"is_active": false})", tenant_->admin.Auth()));

    ExpectError(Delete(id), 500, "900", "category_service",
                "cannot delete category: it has 1 products associated with it");
    Data(client_->Delete("/api/v1/products/" + pid, tenant_->admin.Auth()));
    auto d = Data(Delete(id));
    EXPECT_EQ(d, Json({{"message", "Category deleted successfully"}}));
    ExpectError(Get("/" + id), 500, "900", "category_service", "category not found: record not found");
    ExpectError(Delete("nope"), 400, "310", "request", "Invalid category ID");
}

TEST_F(CategoryTest, ListPagesFiltersAndSearches) {
    // A tenant of its own keeps the totals exact: 20 shelves and one odd category make 21, which
    // at 10 a page gives 3 pages with a single row on the last.
    auto tenant = SeedTenant(*server_);
    for (int i = 0; i < 20; ++i) catalog::CreateCategory(*server_, tenant, fmt::format("Shelf {:02d}", i));
    Data(client_->Post("/api/v1/categories", R"({"name": "Odd one", "description": "100% Arabica_beans"})",
                       tenant.admin.Auth()));
    auto list = [&](const std::string& query) {
        return client_->Get("/api/v1/categories" + query, tenant.admin.Auth());
    };

    auto first = Data(list(""));
    EXPECT_EQ(first["total_count"], 21);
    EXPECT_EQ(first["page"], 1);
    EXPECT_EQ(first["limit"], 10);
    EXPECT_EQ(first["total_pages"], 3);
    EXPECT_EQ(first["categories"].size(), 10u);
    EXPECT_EQ(Data(list("?page=3&limit=10"))["categories"].size(), 1u);
    // Text that is not a number falls back to the default of 10, while a number out of range, 0 or
    // 101, is refused below.
    EXPECT_EQ(Data(list("?limit=abc"))["limit"], 10);

    for (const auto& bad : {std::string("?limit=0"), std::string("?limit=101")})
        ExpectError(list(bad), 400, "310", "request", "limit must be between 1 and 100");
    ExpectError(list("?page=0"), 400, "310", "request", "page must be at least 1");
    ExpectError(list("?business_type=diner"), 400, "310", "request", "invalid business_type");

    // search: bound text, case-insensitive, name or description, % and _ keep their LIKE meaning
    EXPECT_EQ(Data(list("?search=%25&limit=100"))["total_count"], 21);
    EXPECT_EQ(Data(list("?search=shelf"))["total_count"], 20);
    EXPECT_EQ(Data(list("?search=arabica"))["total_count"], 1);
    // Decodes to 0%_rabica. Against "100% Arabica_beans" the 0 matches a digit, % takes the "% "
    // after it, _ takes the A, and the rest follows literally; no shelf matches.
    EXPECT_EQ(Data(list("?search=0%25_rabica"))["total_count"], 1);
    // The quote and the SQL after it are searched for as plain text, so nothing is found; spliced
    // into the statement they would change its meaning.
    EXPECT_EQ(Data(list("?search=x'%20OR%201=1--"))["total_count"], 0);
    EXPECT_EQ(Data(list("?business_type=restaurant"))["total_count"], 21);

    // naming the caller's organization changes nothing; naming another gives nothing
    EXPECT_EQ(Data(list("?organization_id=" + tenant.organization_id.String()))["total_count"], 21);
    auto foreign = Data(list("?organization_id=" + tenant_->organization_id.String()));
    EXPECT_EQ(foreign["total_count"], 0);
    EXPECT_EQ(foreign["total_pages"], 0);
    // An empty result must be an empty array and not null, so clients can loop over it without a
    // check.
    EXPECT_EQ(foreign["categories"], Json::array());
}

TEST_F(CategoryTest, ConcurrentUpdatesOfDifferentFieldsBothSurvive) {
    auto id = Create(Unique("Starters"));
    auto renamed = Unique("Small plates");
    // FOR UPDATE locks the row without changing it, so both requests are in flight before either
    // can save. If an update wrote back values read before its wait, the second save would undo
    // the first and one of the two checks below would fail.
    auto answers =
        UpdatesBehindHeldRow("SELECT id FROM categories WHERE id = $1 FOR UPDATE", id,
                             {json::Dump(OrderedJson{{"name", renamed}}), R"({"description": "to share"})"});
    for (const auto& a : answers) Data(a);
    auto stored = Data(Get("/" + id));
    EXPECT_EQ(stored["name"], renamed);
    EXPECT_EQ(stored["description"], "to share");
}

TEST_F(CategoryTest, UpdateOfACategoryDeletedMeanwhileAnswersMissingAndWritesNothing) {
    auto id = Create(Unique("Specials"));
    // The holder deletes the row and commits while the update waits. The update must then notice
    // that the row is gone instead of saving what it may have read earlier.
    auto answers =
        UpdatesBehindHeldRow("DELETE FROM categories WHERE id = $1", id, {R"({"name": "Revived"})"});
    ExpectError(answers.at(0), 500, "900", "category_service", "category not found: record not found");
    // Counted in the table itself, to catch a save that inserts the row again although the answer
    // said missing.
    auto rows = server_->Pool().ExecRead("SELECT count(*) FROM categories WHERE id = $1", {db::P(id)});
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ((*rows)[0].Int(0), 0);
}
