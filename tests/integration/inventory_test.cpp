// Stock rows through HTTP (and the repository's bulk operations) against the real database:
// checks, adjustments that never lose an update, corrections, reports, filters, tenancy.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "repository/inventory_repository.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using catalog::Data;
using catalog::ExpectError;
using catalog::Unique;

namespace {

// Gives the tests products and short calls to the inventory routes, plus direct SQL to check what
// was really stored. Each tenant has one category, made once for the suite, and NewProduct puts
// its products there. Adjust is the usual way to get a stock row, as it creates the row if the
// pair has none. Tests that need exact row lists seed a tenant of their own.
class InventoryTest : public TenantSuite<InventoryTest> {
protected:
    // The base setup runs first because the categories are created through its server and for its
    // tenants.
    static void SetUpTestSuite() {
        TenantSuite::SetUpTestSuite();
        category_ = new std::string(catalog::CreateCategory(*server_, *tenant_, "Pantry"));
        other_category_ = new std::string(catalog::CreateCategory(*server_, *other_, "Pantry"));
    }
    // Undoes the setup in reverse order, with the base last.
    static void TearDownTestSuite() {
        delete other_category_;
        delete category_;
        TenantSuite::TearDownTestSuite();
    }
    // Held by pointer so that they are filled during suite setup and freed in teardown, not when
    // the program starts and ends.
    static std::string* category_;
    static std::string* other_category_;

    // The category is picked by comparing addresses: tenant_ gets category_, and anyone else gets
    // the category of other_. Pass only these two; a tenant seeded inside a test needs its own
    // category.
    std::string NewProduct(const SeededTenant& t = *tenant_,
                           const OrderedJson& extra = OrderedJson::object()) {
        auto p = catalog::CreateProduct(*server_, t, &t == tenant_ ? *category_ : *other_category_,
                                        Unique("Flour"), extra);
        // Gives an empty id if the create was not answered with an object, so the caller fails on
        // its own checks.
        return p.is_object() ? p["id"].get<std::string>() : std::string();
    }
    HttpResponse Post(const std::string& path, const OrderedJson& body, const SeededTenant& t = *tenant_) {
        return client_->Post("/api/v1/inventory" + path, json::Dump(body), t.admin.Auth());
    }
    HttpResponse Get(const std::string& path, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/inventory" + path, t.admin.Auth());
    }
    // Takes the body as text, unlike Post, so that tests can send something that is not JSON.
    HttpResponse Put(const std::string& id, const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Put("/api/v1/inventory/" + id, body, t.admin.Auth());
    }
    HttpResponse Delete(const std::string& id, const SeededTenant& t = *tenant_) {
        return client_->Delete("/api/v1/inventory/" + id, t.admin.Auth());
    }
    // The default outlet is looked up at each call, when tenant_ is already set. The return value
    // is the stock row from the answer.
    Json Adjust(const std::string& product, int64_t delta, const Uuid& outlet = tenant_->outlet_id) {
        return Data(Post("/adjust", {{"product_id", product},
                                     {"outlet_id", outlet.String()},
                                     {"delta", delta},
                                     {"reason", "count"}}));
    }
    // Returns -1 when the statement fails or gives no row, which cannot be confused with a count
    // or quantity of 0.
    int64_t Scalar(const std::string& sql, const db::Params& params) {
        auto r = server_->Pool().ExecWrite(sql, params);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
        return r && r->Size() ? (*r)[0].Int(0) : -1;
    }
    int64_t RowsFor(const std::string& product) {
        return Scalar("SELECT count(*) FROM inventory WHERE product_id = $1", {db::P(product)});
    }
};
std::string* InventoryTest::category_ = nullptr;
std::string* InventoryTest::other_category_ = nullptr;

}  // namespace

TEST_F(InventoryTest, CreateGetAndRefuseASecondRowForThePair) {
    auto product = NewProduct();
    auto outlet = tenant_->outlet_id.String();
    // Neither quantity nor reorder level is sent, so the checks below show the defaults of both.
    auto r = Post("", {{"outlet_id", outlet}, {"product_id", product}});
    auto d = Data(r);
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["quantity"], 0);
    EXPECT_EQ(d["reorder_level"], 0);
    // Low stock means quantity at or below the reorder level, and 0 <= 0 holds.
    EXPECT_EQ(d["is_low_stock"], true);
    std::vector<std::string> keys;
    // Parsed again from the raw body as OrderedJson, which keeps the fields in the order they were
    // sent, so the order can be checked as well as the names.
    auto ordered = OrderedJson::parse(r.body)["data"];
    for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "outlet_id", "product_id", "quantity", "reorder_level",
                                              "is_low_stock", "updated_at"}));
    auto id = d["id"].get<std::string>();
    EXPECT_EQ(Data(Get("/" + id))["id"], id);

    // The second create asks for quantity 3 and must be refused, not treated as an update of the
    // existing row.
    ExpectError(Post("", {{"outlet_id", outlet}, {"product_id", product}, {"quantity", 3}}), 500, "900",
                "inventory_service",
                "inventory already exists for product " + product + " in outlet " + outlet);
    EXPECT_EQ(RowsFor(product), 1);

    // a row at 0 with reorder level 0 is in both reports
    auto ids = [&](const std::string& report) {
        // Collects the row ids of one report for the outlet. The outlet is shared by the suite and
        // may hold rows of other tests, so the checks below look for this id only and not for an
        // exact list.
        std::set<std::string> out;
        auto rows = Data(Get("/" + report + "/" + outlet));
        for (const auto& r : rows) out.insert(r["id"].get<std::string>());
        return out;
    };
    EXPECT_TRUE(ids("low-stock").count(id));
    EXPECT_TRUE(ids("zero-stock").count(id));
}

// Bad creates and adjustments come first, while the product has no stock row; afterwards a row is
// made so that updates can be checked against a real id.
TEST_F(InventoryTest, RequestsAreChecked) {
    auto product = NewProduct();
    auto outlet = tenant_->outlet_id.String();
    struct Case {
        std::string path;
        OrderedJson body;
        std::string code;
        std::string cause;
    };
    // The cases cover a missing field, a value out of range, a reason made only of spaces, and a
    // reason of 256 characters, one past the limit.
    const Case cases[] = {
        {"", {{"product_id", product}}, "303", "outlet_id is required"},
        {"", {{"outlet_id", outlet}}, "303", "product_id is required"},
        {"",
         {{"outlet_id", outlet}, {"product_id", product}, {"quantity", -1}},
         "310",
         "quantity must be non-negative"},
        {"",
         {{"outlet_id", outlet}, {"product_id", product}, {"reorder_level", -1}},
         "310",
         "reorder_level must be non-negative"},
        {"/adjust", {{"outlet_id", outlet}, {"delta", 1}, {"reason", "r"}}, "303", "product_id is required"},
        {"/adjust", {{"product_id", product}, {"delta", 1}, {"reason", "r"}}, "303", "outlet_id is required"},
        // delta 0 is refused before the missing reason
        {"/adjust",
         {{"product_id", product}, {"outlet_id", outlet}, {"delta", 0}},
         "310",
         "delta cannot be zero"},
        {"/adjust",
         {{"product_id", product}, {"outlet_id", outlet}, {"delta", 2}, {"reason", "  "}},
         "303",
         "reason is required"},
        {"/adjust",
         {{"product_id", product}, {"outlet_id", outlet}, {"delta", 2}, {"reason", std::string(256, 'r')}},
         "310",
         "reason must be between 1 and 255 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.cause);
        ExpectError(Post(c.path, c.body), 400, c.code, "request", c.cause);
    }
    // An empty body has its own answer, "EOF", while text that is not JSON gets "Invalid request
    // body" further down.
    ExpectError(client_->Post("/api/v1/inventory/adjust", "", tenant_->admin.Auth()), 400, "303", "request",
                "EOF");
    // Adjusting would create the row if it ran, so a count of 0 shows that every request above was
    // stopped before writing.
    EXPECT_EQ(RowsFor(product), 0);

    // With a real id, the errors that follow come from the body and not from a missing row.
    auto id = Adjust(product, 5)["id"].get<std::string>();
    ExpectError(Put(id, "{}"), 400, "303", "request", "at least one field must be provided for update");
    ExpectError(Put(id, R"({"quantity": -1})"), 400, "310", "request", "quantity must be non-negative");
    ExpectError(Put(id, R"({"reorder_level": -1})"), 400, "310", "request",
                "reorder_level must be non-negative");
    ExpectError(Put(id, "oops"), 400, "303", "request", "Invalid request body");
    // The body is valid here, so the malformed id is what gets refused, with 400 and not with the
    // 500 of an unknown but well-formed id.
    ExpectError(Put("123", R"({"quantity": 1})"), 400, "310", "request", "Invalid inventory ID");
    ExpectError(Get("/123"), 400, "310", "request", "Invalid inventory ID");
    ExpectError(Delete("123"), 400, "310", "request", "Invalid inventory ID");
    ExpectError(Get("/low-stock/123"), 400, "310", "request", "Invalid outlet ID");
    ExpectError(Get("/zero-stock/123"), 400, "310", "request", "Invalid outlet ID");
    ExpectError(Get("?page=0"), 400, "310", "request", "page must be at least 1");
    // One past the largest allowed page size.
    ExpectError(Get("?limit=101"), 400, "310", "request", "limit must be between 1 and 100");
}

// Covers three starts: a missing row with a positive change, a missing row with a negative one,
// and an existing row that would fall below zero.
TEST_F(InventoryTest, AdjustCreatesTheRowAndNeverGoesBelowZero) {
    auto up = NewProduct();
    auto first = Adjust(up, 7);
    EXPECT_EQ(first["quantity"], 7);
    EXPECT_EQ(first["reorder_level"], 0);
    // 7 is above the reorder level of 0, so the row is not low.
    EXPECT_EQ(first["is_low_stock"], false);

    auto down = NewProduct();
    // With no row yet, the change counts from 0; the result of -3 is cut to 0 and the request
    // still succeeds.
    EXPECT_EQ(Adjust(down, -3)["quantity"], 0);

    auto five = NewProduct();
    EXPECT_EQ(Adjust(five, 5)["quantity"], 5);
    // 5 - 8 is -3, which is stored as 0.
    auto clamped = Adjust(five, -8);
    EXPECT_EQ(clamped["quantity"], 0);
    EXPECT_EQ(RowsFor(five), 1);
    // Reads the table as well, since a clamped answer alone would not prove that the stored value
    // was clamped.
    EXPECT_EQ(Scalar("SELECT quantity FROM inventory WHERE product_id = $1", {db::P(five)}), 0);
}

TEST_F(InventoryTest, UpdateSetsOnlyTheGivenFieldsAndDeleteRemovesTheRow) {
    auto product = NewProduct();
    auto id = Adjust(product, 9)["id"].get<std::string>();
    // Only the reorder level is sent, so the quantity of 9 must stay as it was.
    auto d = Data(Put(id, R"({"reorder_level": 9})"));
    EXPECT_EQ(d["quantity"], 9);
    EXPECT_EQ(d["reorder_level"], 9);
    EXPECT_EQ(d["is_low_stock"], true);  // quantity equal to the reorder level
    // The other way round: setting the quantity leaves the reorder level at 9.
    EXPECT_EQ(Data(Put(id, R"({"quantity": 20})"))["reorder_level"], 9);

    EXPECT_EQ(Data(Delete(id)), Json({{"message", "Inventory deleted successfully"}}));
    // After the delete, a read and a second delete get the same answer, so deleting twice is an
    // error and not a silent success.
    ExpectError(Get("/" + id), 500, "900", "inventory_service", "inventory not found: record not found");
    ExpectError(Delete(id), 500, "900", "inventory_service", "inventory not found: record not found");
    // with its stock rows gone, the product can be deleted
    Data(client_->Delete("/api/v1/products/" + product, tenant_->admin.Auth()));
}

// Eight threads change the same pair at once, starting without a row, so both the creation of the
// row and the updates are raced.
TEST_F(InventoryTest, ConcurrentAdjustmentsOfOnePairAllTakeEffect) {
    auto product = NewProduct();
    constexpr int kThreads = 8, kPerThread = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has a client of its own, so the requests really overlap and no
            // connection is shared.
            auto client = server_->Client();
            for (int i = 0; i < kPerThread; ++i) {
                // +5, -2, +5, ...: every thread's running sum stays >= 0, so no change is clamped
                int64_t delta = i % 2 == 0 ? 5 : -2;
                OrderedJson body = {{"product_id", product},
                                    {"outlet_id", tenant_->outlet_id.String()},
                                    {"delta", delta},
                                    {"reason", fmt::format("thread {} step {}", t, i)}};
                auto r = client->Post("/api/v1/inventory/adjust", json::Dump(body), tenant_->admin.Auth());
                // Failures are counted here and checked after the join, which keeps the threads
                // free of assertions.
                if (r.status != 200) failures.fetch_add(1);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Steps 0 to 24 hold 13 even ones and 12 odd ones: 65 - 24 = 41 per thread, and 8 * 41 = 328
    // in total. One lost update would change the sum by 5 or 2.
    const int64_t per_thread = 13 * 5 - 12 * 2;
    // Several threads may find no row at the start, yet only one row may come out of it.
    EXPECT_EQ(RowsFor(product), 1);
    EXPECT_EQ(Scalar("SELECT quantity FROM inventory WHERE product_id = $1", {db::P(product)}),
              kThreads * per_thread);
}

// The correction sets only the reorder level, but its answer carries the quantity too. The test
// makes it overlap with a stock change that is not yet committed.
TEST_F(InventoryTest, CorrectionDoesNotUndoAnAdjustmentCommittedMeanwhile) {
    auto product = NewProduct();
    auto id = Adjust(product, 5)["id"].get<std::string>();

    // Another writer changes the stock and holds the row while the correction is sent.
    std::promise<void> locked, release;
    // The UPDATE takes the row lock, and the open transaction keeps it until release is set.
    auto writer = std::async(std::launch::async, [&] {
        return server_->Pool().Transaction([&]() -> Status {
            auto r = server_->Pool().ExecWrite("UPDATE inventory SET quantity = quantity + 10 WHERE id = $1",
                                               {db::P(id)});
            if (!r) return std::unexpected(r.error());
            locked.set_value();
            release.get_future().wait();
            return {};
        });
    });
    // The correction must be sent only after the row is locked, or it could finish before there is
    // anything to wait for.
    locked.get_future().wait();
    // Runs in the background because the request is expected to block; called directly, it would
    // stop this thread from ever reaching the release.
    auto put = std::async(std::launch::async, [&] {
        return server_->Client()->Put("/api/v1/inventory/" + id, R"({"reorder_level": 3})",
                                      tenant_->admin.Auth());
    });
    // give the correction time to reach its read; it must wait for the writer, not read around it
    (void)put.wait_for(std::chrono::milliseconds(300));
    release.set_value();
    // The writer's commit has to succeed, otherwise the 15 expected below would never exist.
    ASSERT_TRUE(writer.get().has_value());
    auto d = Data(put.get());
    // 5 from the start plus 10 from the writer. A correction that had read the old row and written
    // it back would leave 5.
    EXPECT_EQ(d["quantity"], 15);
    EXPECT_EQ(d["reorder_level"], 3);
    // Confirms that the stored quantity agrees with the answer.
    EXPECT_EQ(Scalar("SELECT quantity FROM inventory WHERE id = $1", {db::P(id)}), 15);
}

TEST_F(InventoryTest, ListFiltersAndStockFlags) {
    // A tenant of its own holds exactly the four rows made here, so the filters can be compared
    // with full lists.
    auto tenant = SeedTenant(*server_);
    auto second_outlet = SeedOutlet(*server_, tenant.organization_id, "Annex");
    auto drinks = catalog::CreateCategory(*server_, tenant, "Drinks");
    auto food = catalog::CreateCategory(*server_, tenant, "Food");
    // The SKUs contain a dash or an underscore on purpose: the searches below depend on how these
    // characters match.
    auto make = [&](const std::string& category, const std::string& name, const std::string& sku) {
        return catalog::CreateProduct(*server_, tenant, category, name, {{"sku", sku}})["id"]
            .get<std::string>();
    };
    auto juice = make(drinks, "Orange juice", "J-100");
    auto water = make(drinks, "Water", "W_200");
    auto bread = make(food, "Orange bread", "B-300");
    // Returns the id of the stock row, not of the product, as the lists are compared by row id.
    auto adjust = [&](const std::string& product, const Uuid& outlet, int64_t delta) {
        return Data(client_->Post("/api/v1/inventory/adjust",
                                  json::Dump(OrderedJson{{"product_id", product},
                                                         {"outlet_id", outlet.String()},
                                                         {"delta", delta},
                                                         {"reason", "stock take"}}),
                                  tenant.admin.Auth()))["id"]
            .get<std::string>();
    };
    auto juice_main = adjust(juice, tenant.outlet_id, 3);  // 3 <= 5: low, not zero
    Data(client_->Put("/api/v1/inventory/" + juice_main, R"({"reorder_level": 5})", tenant.admin.Auth()));
    // 50 is above the default level of 0, so this row is in neither the low nor the zero list.
    auto water_main = adjust(water, tenant.outlet_id, 50);  // high stock
    auto bread_main = adjust(bread, tenant.outlet_id, -1);  // 0 and 0: low and zero
    // Starts at 20 and is then set to 0 directly, so one product has a different state in each of
    // two outlets.
    auto juice_annex = adjust(juice, second_outlet, 20);
    Data(client_->Put("/api/v1/inventory/" + juice_annex, R"({"quantity": 0, "reorder_level": 2})",
                      tenant.admin.Auth()));  // 0 <= 2: low and zero

    // Collects into a set, so the order of the list plays no part in the comparisons.
    auto ids = [&](const std::string& q) {
        std::set<std::string> out;
        auto page = Data(client_->Get("/api/v1/inventory" + q, tenant.admin.Auth()));
        for (const auto& r : page["inventory"]) out.insert(r["id"].get<std::string>());
        return out;
    };
    using Ids = std::set<std::string>;
    const Ids all{juice_main, water_main, bread_main, juice_annex};
    EXPECT_EQ(ids(""), all);
    EXPECT_EQ(ids("?low_stock_only=false&zero_stock_only=0"), all);
    // "yes" is not read as true, and it is not an error either: the filter simply stays off.
    EXPECT_EQ(ids("?low_stock_only=yes"), all);
    EXPECT_EQ(ids("?low_stock_only=true"), (Ids{juice_main, bread_main, juice_annex}));
    // A capital T counts as true. juice_main is low at 3 but not zero, so it drops out here.
    EXPECT_EQ(ids("?zero_stock_only=T"), (Ids{bread_main, juice_annex}));
    // Filters narrow each other: bread_main and juice_annex are both low and zero, but only
    // bread_main is in the main outlet.
    EXPECT_EQ(ids("?low_stock_only=1&zero_stock_only=true&outlet_id=" + tenant.outlet_id.String()),
              (Ids{bread_main}));
    EXPECT_EQ(ids("?outlet_id=" + second_outlet.String()), (Ids{juice_annex}));
    EXPECT_EQ(ids("?product_id=" + juice), (Ids{juice_main, juice_annex}));
    EXPECT_EQ(ids("?category_id=" + food), (Ids{bread_main}));
    // search on product name or SKU, joined with the category filter through one join
    EXPECT_EQ(ids("?search=orange"), (Ids{juice_main, juice_annex, bread_main}));
    // Bread matches the search by name but belongs to the other category.
    EXPECT_EQ(ids("?search=orange&category_id=" + drinks), (Ids{juice_main, juice_annex}));
    EXPECT_EQ(ids("?search=orange&category_id=" + drinks + "&low_stock_only=true&zero_stock_only=true"),
              (Ids{juice_annex}));
    // %25 is the URL form of a percent sign, which works as a wildcard in the search and so
    // matches every row.
    EXPECT_EQ(ids("?search=%25"), all);
    // Matches the SKU W_200, which also shows that the search ignores case.
    EXPECT_EQ(ids("?search=w_2"), (Ids{water_main}));
    EXPECT_EQ(ids("?search=j_100"), (Ids{juice_main, juice_annex}));  // _ matches the dash

    // Four rows at three per page make two pages, and the second holds the one row left. The total
    // counts all matches, not just those on the page.
    auto page = Data(client_->Get("/api/v1/inventory?limit=3&page=2", tenant.admin.Auth()));
    EXPECT_EQ(page["total_count"], 4);
    EXPECT_EQ(page["total_pages"], 2);
    EXPECT_EQ(page["inventory"].size(), 1u);
    // only the caller's organization is listed
    EXPECT_EQ(Data(Get("?product_id=" + juice))["total_count"], 0);
}

TEST_F(InventoryTest, AnotherOrganizationsStockIsAnsweredAsMissing) {
    auto product = NewProduct();
    auto id = Adjust(product, 4)["id"].get<std::string>();
    const std::string missing = "inventory not found: record not found";
    // The loop tries a row that exists in another organization and an id that exists nowhere. Both
    // must get the same answer, so a caller cannot learn that the row exists.
    for (const auto& target : {id, Uuid::NewV4().String()}) {
        SCOPED_TRACE(target);
        ExpectError(Get("/" + target, *other_), 500, "900", "inventory_service", missing);
        ExpectError(Put(target, R"({"quantity": 0})", *other_), 500, "900", "inventory_service", missing);
        ExpectError(Delete(target, *other_), 500, "900", "inventory_service", missing);
    }
    // A product of the second organization, needed to test the outlet check on its own: the
    // product is valid for the caller and only the outlet is not.
    auto foreign_product = NewProduct(*other_);
    // The reverse mix: the outlet belongs to the caller, other_, but the product does not, so the
    // error names the product.
    const OrderedJson mine_in_theirs = {
        {"product_id", product}, {"outlet_id", other_->outlet_id.String()}, {"delta", 1}, {"reason", "x"}};
    ExpectError(Post("/adjust", mine_in_theirs, *other_), 500, "900", "inventory_service",
                "invalid product: record not found");
    const OrderedJson theirs_in_mine = {{"product_id", foreign_product},
                                        {"outlet_id", tenant_->outlet_id.String()},
                                        {"delta", 1},
                                        {"reason", "x"}};
    ExpectError(Post("/adjust", theirs_in_mine, *other_), 500, "900", "inventory_service",
                "invalid outlet: record not found");
    // Creating a row directly applies the same outlet check as adjusting does.
    ExpectError(
        Post("", {{"product_id", foreign_product}, {"outlet_id", tenant_->outlet_id.String()}}, *other_), 500,
        "900", "inventory_service", "invalid outlet: record not found");
    for (const auto& report : {"/low-stock/", "/zero-stock/"})
        ExpectError(Get(report + tenant_->outlet_id.String(), *other_), 500, "900", "inventory_service",
                    "invalid outlet: record not found");
    // A product that exists nowhere gives the same message as one from another organization.
    ExpectError(Post("/adjust", {{"product_id", Uuid::NewV4().String()},
                                 {"outlet_id", tenant_->outlet_id.String()},
                                 {"delta", 1},
                                 {"reason", "x"}}),
                500, "900", "inventory_service", "invalid product: record not found");
    // Still 4, so neither the foreign update to 0 nor the foreign delete touched the row.
    EXPECT_EQ(Scalar("SELECT quantity FROM inventory WHERE id = $1", {db::P(id)}), 4);
}

// Calls the repository directly on the server's pool, and reads the table after each call to see
// whether a failed one left anything behind.
TEST_F(InventoryTest, BulkWritesAreAllOrNothing) {
    repository::InventoryRepositoryImpl repo(server_->Pool());
    auto tenant = SeedTenant(*server_);
    auto category = catalog::CreateCategory(*server_, tenant, "Bulk");
    auto product = catalog::CreateProduct(*server_, tenant, category, "Crate")["id"].get<std::string>();
    std::vector<Uuid> outlets;
    // A product has one row per outlet, so 250 rows for one product need 250 outlets. The number
    // is chosen so that one bulk create takes more than one statement.
    for (int i = 0; i < 250; ++i)
        outlets.push_back(SeedOutlet(*server_, tenant.organization_id, fmt::format("O{}", i)));

    // Builds one row with quantity 1 per outlet, all for the same product.
    auto rows_for = [&](const std::vector<Uuid>& outs) {
        std::vector<entities::Inventory> rows;
        for (const auto& o : outs) {
            entities::Inventory row;
            row.outlet_id = o;
            row.product_id = *Uuid::Parse(product);
            row.quantity = 1;
            rows.push_back(row);
        }
        return rows;
    };
    // the third statement (rows 201..250) breaks a reference: none of the 250 rows stays
    auto broken = outlets;
    // Index 230 is the 231st row, so the failure comes after two full statements of 100 rows,
    // which must be undone as well.
    broken[230] = Uuid::NewV4();
    auto failing = rows_for(broken);
    EXPECT_FALSE(repo.BulkCreate(failing).has_value());
    EXPECT_EQ(RowsFor(product), 0);

    auto good = rows_for(outlets);
    ASSERT_TRUE(repo.BulkCreate(good).has_value());
    // The same product and mostly the same outlets work now, which they could not if rows of the
    // failed call had stayed.
    EXPECT_EQ(RowsFor(product), 250);

    // a bulk adjustment that cannot create one row changes nothing
    auto other = catalog::CreateProduct(*server_, tenant, category, "Box")["id"].get<std::string>();
    // An id without a product behind it. The other two entries are valid: one has a row already,
    // the other needs a new one.
    auto missing_product = Uuid::NewV4();
    std::map<Uuid, int64_t> deltas{
        {*Uuid::Parse(product), 4}, {*Uuid::Parse(other), 2}, {missing_product, 1}};
    auto bulk = repo.BulkAdjustQuantity(deltas, outlets[0]);
    ASSERT_FALSE(bulk.has_value());
    // rfind with position 0 tests whether the message starts with this text; what follows the
    // colon is the underlying error and is not fixed here.
    EXPECT_EQ(bulk.error().Message().rfind(
                  "failed to create inventory record for product " + missing_product.String() + ": ", 0),
              0u)
        << bulk.error().Message();
    // Still the 1 from the bulk create; 5 would mean that the valid part of the failed call was
    // kept.
    EXPECT_EQ(Scalar("SELECT quantity FROM inventory WHERE product_id = $1 AND outlet_id = $2",
                     {db::P(product), db::P(outlets[0])}),
              1);
    EXPECT_EQ(RowsFor(other), 0);

    // The same changes without the missing product: the existing row goes from 1 to 1 + 4 = 5, and
    // the other product gets its first row.
    deltas.erase(missing_product);
    ASSERT_TRUE(repo.BulkAdjustQuantity(deltas, outlets[0]).has_value());
    EXPECT_EQ(Scalar("SELECT quantity FROM inventory WHERE product_id = $1 AND outlet_id = $2",
                     {db::P(product), db::P(outlets[0])}),
              5);
    EXPECT_EQ(RowsFor(other), 1);

    // The outlet does not exist, so the row cannot be created. The single adjustment has its own
    // message, which does not name the product.
    auto single = repo.AdjustQuantity(*Uuid::Parse(other), Uuid::NewV4(), 1);
    ASSERT_FALSE(single.has_value());
    EXPECT_EQ(single.error().Message().rfind("failed to create inventory record: ", 0), 0u);
    // An outlet without any stock has a total of 0 and is not an error.
    auto value = repo.GetTotalValueByOutlet(Uuid::NewV4());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 0);
}
