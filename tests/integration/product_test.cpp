// Products through HTTP against the real database: creation with variants and stock, atomic
// create and update, uniqueness, metadata merge, reorder levels, delete guards, tenancy, lists.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "repository/product_repository.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using catalog::Data;
using catalog::ExpectError;
using catalog::Unique;

namespace {

// Each request helper sends as the admin of the tenant it is given, tenant_ by default. Server,
// tenants and the two categories are shared by the whole suite, so tests on them use Unique names,
// while tests that count rows or outlets seed a tenant of their own.
class ProductTest : public TenantSuite<ProductTest> {
protected:
    // Hides the base's function of the same name, so the base must be called explicitly, and
    // first: creating the categories needs its server and tenants.
    static void SetUpTestSuite() {
        TenantSuite::SetUpTestSuite();
        category_ = new std::string(catalog::CreateCategory(*server_, *tenant_, "Food"));
        other_category_ = new std::string(catalog::CreateCategory(*server_, *other_, "Food"));
    }
    // Undoes the set-up in reverse, with the base last.
    static void TearDownTestSuite() {
        delete other_category_;
        delete category_;
        TenantSuite::TearDownTestSuite();
    }
    // One category per organization, because a product is refused in a category of another one.
    static std::string* category_;
    static std::string* other_category_;

    HttpResponse Post(const OrderedJson& body, const SeededTenant& t = *tenant_) {
        return client_->Post("/api/v1/products", json::Dump(body), t.admin.Auth());
    }
    // Takes the body as text, unlike Post, so tests can send JSON that is malformed or not an
    // object.
    HttpResponse Put(const std::string& id, const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Put("/api/v1/products/" + id, body, t.admin.Auth());
    }
    HttpResponse Get(const std::string& path, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/products" + path, t.admin.Auth());
    }
    HttpResponse Delete(const std::string& id, const SeededTenant& t = *tenant_) {
        return client_->Delete("/api/v1/products/" + id, t.admin.Auth());
    }
    // The tenant is recognised by address: anything but tenant_ itself gets the other
    // organization's category. Tests with a tenant of their own therefore call
    // catalog::CreateProduct directly with a matching category.
    Json Create(const std::string& name, const OrderedJson& extra = OrderedJson::object(),
                const SeededTenant& t = *tenant_) {
        return catalog::CreateProduct(*server_, t, &t == tenant_ ? *category_ : *other_category_, name,
                                      extra);
    }
    // Asks the database itself, past the API, with one text parameter. A failed query is reported
    // and gives -1, which no real count equals, so the caller's comparison fails as well.
    int64_t Count(const std::string& sql, const std::string& param) {
        auto r = server_->Pool().ExecWrite(sql, {db::P(param)});
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
        return r ? (*r)[0].Int(0) : -1;
    }
    // Counts over all organizations, so an expected 0 or 1 holds only for names that no other test
    // here gives to a product.
    int64_t ProductsNamed(const std::string& name) {
        return Count("SELECT count(*) FROM products WHERE name = $1", name);
    }
};
std::string* ProductTest::category_ = nullptr;
std::string* ProductTest::other_category_ = nullptr;

}  // namespace

TEST_F(ProductTest, CreateAppliesDefaultsAndStoresVariants) {
    auto name = Unique("Latte");
    // Sends an empty business type, an image and an inactive flag, and leaves out cost and SKU;
    // each of these takes its own path to the stored value checked below.
    auto d = Create(name, {{"business_type", ""},
                           {"image", "https://img.example/latte.png"},
                           {"metadata", {{"origin", "house"}}},
                           {"is_active", false},
                           {"variants",
                            {{{"name", "Small"}, {"price_modifier", -0.5}, {"cost", 0.2}},
                             {{"name", "Large"}, {"price_modifier", 1.25}, {"metadata", {{"ml", 500}}}}}}});
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["cost"], 0);
    // No price is given above; 10 is what a product made through this helper gets without one.
    EXPECT_EQ(d["price"], 10);
    // The empty text sent as business type is replaced by the default.
    EXPECT_EQ(d["business_type"], "restaurant");
    // False was sent, so creation doesn't honour the flag. A test that needs an inactive product
    // has to switch it off with an update.
    EXPECT_EQ(d["is_active"], true);
    EXPECT_TRUE(d["sku"].is_null());
    // The image is not a field of its own in the reply: it is stored as a metadata key beside the
    // ones sent. Comparing parsed JSON leaves key order out of it.
    EXPECT_EQ(d["metadata"], Json({{"image", "https://img.example/latte.png"}, {"origin", "house"}}));
    EXPECT_FALSE(d.contains("category"));
    ASSERT_EQ(d["variants"].size(), 2u);
    // Variants are told apart by name, so the test doesn't depend on their order. The size check
    // above makes sure the loop runs.
    for (const auto& v : d["variants"]) {
        EXPECT_EQ(v["product_id"], d["id"]);
        if (v["name"] == "Large") {
            EXPECT_EQ(v["price_modifier"], 1.25);
            EXPECT_EQ(v["metadata"], Json({{"ml", 500}}));
        } else {
            EXPECT_EQ(v["price_modifier"], -0.5);
            EXPECT_EQ(v["cost"], 0.2);
            // Metadata that was left out becomes an empty object, not null.
            EXPECT_EQ(v["metadata"], Json::object());
        }
    }

    // a business type outside the category list is stored unchanged; no variants, no key
    auto plain = Create(Unique("Tea"), {{"business_type", "tea-house"}, {"cost", 1.5}});
    EXPECT_EQ(plain["business_type"], "tea-house");
    EXPECT_EQ(plain["cost"], 1.5);
    EXPECT_FALSE(plain.contains("variants"));
    // Reads the product back to show that it was stored and not merely echoed.
    EXPECT_EQ(Data(Get("/" + plain["id"].get<std::string>()))["id"], plain["id"]);
}

TEST_F(ProductTest, CreateSeedsStockInEveryOutletOnlyWhenAsked) {
    // A fresh tenant makes the number of outlets known: the one it is seeded with, plus Second and
    // Third, is 3.
    auto tenant = SeedTenant(*server_);
    SeedOutlet(*server_, tenant.organization_id, "Second");
    auto third = SeedOutlet(*server_, tenant.organization_id, "Third");
    // Third is switched off before the product is created, and 3 rows are still expected below, so
    // inactive outlets get stock too.
    ASSERT_TRUE(
        server_->Pool().ExecWrite("UPDATE outlets SET is_active = false WHERE id = $1", {db::P(third)}));
    auto category = catalog::CreateCategory(*server_, tenant, "Bakery");

    auto seeded =
        catalog::CreateProduct(*server_, tenant, category, "Bagel",
                               {{"create_inventory", true}, {"initial_stock", 5}, {"reorder_level", 2}});
    auto id = seeded["id"].get<std::string>();
    // Counts the rows without a condition on their values; together with the next check, which
    // also wants 3, it shows that no further row with other numbers was written.
    EXPECT_EQ(Count("SELECT count(*) FROM inventory WHERE product_id = $1", id), 3);
    EXPECT_EQ(
        Count("SELECT count(*) FROM inventory WHERE product_id = $1 AND quantity = 5 AND reorder_level = 2",
              id),
        3);

    // Here the flag decides: a stock of 9 and a reorder level are sent, yet no row may appear.
    auto unseeded =
        catalog::CreateProduct(*server_, tenant, category, "Bun",
                               {{"create_inventory", false}, {"initial_stock", 9}, {"reorder_level", 1}});
    EXPECT_EQ(
        Count("SELECT count(*) FROM inventory WHERE product_id = $1", unseeded["id"].get<std::string>()), 0);
}

TEST_F(ProductTest, FailedCreateLeavesNothingBehindAndCanBeRetried) {
    // an organization whose only outlet is gone: seeding fails after the product and variant
    auto tenant = SeedTenant(*server_);
    auto category = catalog::CreateCategory(*server_, tenant, "Grill");
    // The users' link is cleared first so that no user row still refers to the outlets deleted
    // next.
    ASSERT_TRUE(server_->Pool().ExecWrite("UPDATE users SET outlet_id = NULL WHERE organization_id = $1",
                                          {db::P(tenant.organization_id)}));
    ASSERT_TRUE(server_->Pool().ExecWrite("DELETE FROM outlets WHERE organization_id = $1",
                                          {db::P(tenant.organization_id)}));

    // The same body is changed and sent three times. Name and SKU stay as they are, so anything
    // left behind by a failed attempt would make a later one fail as a duplicate.
    OrderedJson body = {{"category_id", category},
                        {"name", "Burger"},
                        {"sku", "BRG-1"},
                        {"price", 8},
                        {"variants", {{{"name", "Double"}}}},
                        {"create_inventory", true}};
    ExpectError(Post(body, tenant), 500, "900", "product_service",
                "failed to create inventory records: no outlets found for organization");
    // Product and variant had been written when the seeding failed, so both counts are 0 only if
    // all of it was rolled back together.
    EXPECT_EQ(ProductsNamed("Burger"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM product_variants WHERE name = $1", "Double"), 0);

    // a duplicate variant name fails the request after the first variant was written
    body["create_inventory"] = false;
    // With the inventory switched off, the repeated name is the one thing left to refuse.
    body["variants"] = {{{"name", "Double"}}, {{"name", "Double"}}};
    ExpectError(Post(body, tenant), 500, "900", "product_service",
                "variant with name 'Double' already exists for this product");
    EXPECT_EQ(ProductsNamed("Burger"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM product_variants WHERE name = $1", "Double"), 0);

    // the retry is not refused as a duplicate
    body["variants"] = {{{"name", "Double"}}, {{"name", "Single"}}};
    // Sends the name and SKU of the two failed attempts once more.
    auto d = Data(Post(body, tenant));
    EXPECT_EQ(d["variants"].size(), 2u);
    EXPECT_EQ(ProductsNamed("Burger"), 1);
}

TEST_F(ProductTest, CreateAndUpdateCheckTheirBodies) {
    // One body with the code and text it must be refused with; the tables for create and update
    // share this type.
    struct Case {
        OrderedJson body;
        std::string code;
        std::string cause;
    };
    // The lengths are one past their limits: 256 for 255, 101 for 100 and 1001 for 1000. Required
    // fields that are absent, a nil category id and a blank name answer 303, while values out of
    // range answer 310.
    const Case create_cases[] = {
        {{{"name", "x"}}, "303", "category_id is required"},
        {{{"category_id", "00000000-0000-0000-0000-000000000000"}, {"name", "x"}},
         "303",
         "category_id is required"},
        {{{"category_id", *category_}, {"name", "  "}}, "303", "name is required"},
        {{{"category_id", *category_}, {"name", std::string(256, 'n')}},
         "310",
         "name must be between 1 and 255 characters"},
        {{{"category_id", *category_}, {"name", "x"}, {"price", -1}}, "310", "price must be non-negative"},
        {{{"category_id", *category_}, {"name", "x"}, {"cost", -0.01}}, "310", "cost must be non-negative"},
        {{{"category_id", *category_}, {"name", "x"}, {"sku", std::string(101, 's')}},
         "310",
         "sku cannot exceed 100 characters"},
        {{{"category_id", *category_}, {"name", "x"}, {"description", std::string(1001, 'd')}},
         "310",
         "description cannot exceed 1000 characters"},
    };
    for (const auto& c : create_cases) {
        SCOPED_TRACE(c.cause);
        ExpectError(Post(c.body), 400, c.code, "request", c.cause);
    }
    // An empty body is reported as the end of input, not as an absent field.
    ExpectError(client_->Post("/api/v1/products", "", tenant_->admin.Auth()), 400, "303", "request", "EOF");
    // The length in the message is that of the text sent: "abc" has 3 characters.
    ExpectError(client_->Post("/api/v1/products", R"({"category_id": "abc"})", tenant_->admin.Auth()), 400,
                "303", "request", "invalid UUID length: 3");

    // The update cases run against a product that exists, so the body is what gets refused.
    auto id = Create(Unique("Checked"))["id"].get<std::string>();
    // An image or a reorder level alone doesn't count as a field to update, though both take
    // effect when sent with others. A blank name answers 310 here, but 303 on create.
    const Case update_cases[] = {
        {OrderedJson::object(), "303", "at least one field must be provided for update"},
        {{{"image", "https://img.example/x.png"}}, "303", "at least one field must be provided for update"},
        {{{"reorder_level", 4}}, "303", "at least one field must be provided for update"},
        {{{"name", " "}}, "310", "name cannot be empty"},
        {{{"name", std::string(256, 'n')}}, "310", "name must be between 1 and 255 characters"},
        {{{"price", -1}}, "310", "price must be non-negative"},
        {{{"cost", -1}}, "310", "cost must be non-negative"},
        {{{"sku", std::string(101, 's')}}, "310", "sku cannot exceed 100 characters"},
        {{{"description", std::string(1001, 'd')}}, "310", "description cannot exceed 1000 characters"},
    };
    for (const auto& c : update_cases) {
        SCOPED_TRACE(c.cause);
        ExpectError(Put(id, json::Dump(c.body)), 400, c.code, "request", c.cause);
    }
    // Valid JSON, but an array where an object is needed.
    ExpectError(Put(id, "[1]"), 400, "303", "request", "Invalid request body");
    // The body would be acceptable, so the refusal comes from the id in the path.
    ExpectError(Put("xyz", R"({"price": 1})"), 400, "310", "request", "Invalid product ID");
    ExpectError(Get("/xyz"), 400, "310", "request", "Invalid product ID");
}

TEST_F(ProductTest, SkuAndNameAreUniqueWithinAnOrganization) {
    auto sku = "SKU-" + Uuid::NewV4().String().substr(0, 6);
    // Two products without a SKU and two with an empty one must all be accepted: neither null nor
    // empty text counts as a SKU that can be taken.
    Create(Unique("No sku"));
    Create(Unique("Also no sku"));
    Create(Unique("Empty sku"), {{"sku", ""}});
    Create(Unique("Empty sku too"), {{"sku", ""}});
    auto first = Create(Unique("Coded"), {{"sku", sku}});
    // The same SKU in the other organization is no conflict, since uniqueness is kept per
    // organization.
    Create(Unique("Coded elsewhere"), {{"sku", sku}}, *other_);

    // The name is new, so the SKU alone clashes. The next request does the reverse, with a taken
    // name and no SKU.
    ExpectError(Post({{"category_id", *category_}, {"name", Unique("Copy")}, {"sku", sku}}), 500, "900",
                "product_service", "product with SKU '" + sku + "' already exists for this organization");
    auto name = first["name"].get<std::string>();
    ExpectError(Post({{"category_id", *category_}, {"name", name}}), 500, "900", "product_service",
                "product with name '" + name + "' already exists for this organization");

    // an update may keep its own SKU and name, not take another product's
    auto id = first["id"].get<std::string>();
    // Sends the product's own values back; a uniqueness check that didn't leave out the product
    // itself would refuse this.
    Data(Put(id, json::Dump(OrderedJson{{"sku", sku}, {"name", name}})));
    auto second = Create(Unique("Second"))["id"].get<std::string>();
    ExpectError(Put(second, json::Dump(OrderedJson{{"sku", sku}})), 500, "900", "product_service",
                "product with SKU '" + sku + "' already exists for this organization");
    ExpectError(Put(second, json::Dump(OrderedJson{{"name", name}})), 500, "900", "product_service",
                "product with name '" + name + "' already exists for this organization");
    // clearing a SKU stores empty text
    EXPECT_EQ(Data(Put(id, R"({"sku": ""})"))["sku"], "");
}

TEST_F(ProductTest, UpdateMergesMetadataAndSpreadsReorderLevels) {
    auto tenant = SeedTenant(*server_);
    // With the outlet the tenant is seeded with, this makes two, so the product below gets two
    // inventory rows.
    SeedOutlet(*server_, tenant.organization_id, "Kiosk");
    auto category = catalog::CreateCategory(*server_, tenant, "Snacks");
    auto other_category = catalog::CreateCategory(*server_, tenant, "Sweets");
    auto p =
        catalog::CreateProduct(*server_, tenant, category, "Crisps",
                               {{"metadata", {{"b", 2}}}, {"create_inventory", true}, {"initial_stock", 7}});
    auto id = p["id"].get<std::string>();
    auto put = [&](const std::string& body) { return Put(id, body, tenant); };

    // Key b comes from creation, a is added by this request and the image joins them as a third
    // key; replacing the metadata would have lost b.
    auto merged = Data(put(R"({"metadata": {"a": 1}, "image": "https://img.example/c.png"})"));
    EXPECT_EQ(merged["metadata"], Json({{"a", 1}, {"b", 2}, {"image", "https://img.example/c.png"}}));

    // The reorder level travels with other fields because it would be refused on its own. The
    // request carries no metadata, so the merged keys must survive it.
    auto priced = Data(put(json::Dump(OrderedJson{{"price", 3.5},
                                                  {"reorder_level", 4},
                                                  {"category_id", other_category},
                                                  {"is_active", false},
                                                  {"description", "salted"}})));
    EXPECT_EQ(priced["price"], 3.5);
    EXPECT_EQ(priced["category_id"], other_category);
    EXPECT_EQ(priced["is_active"], false);
    EXPECT_EQ(priced["description"], "salted");
    EXPECT_EQ(priced["metadata"]["b"], 2);
    // The new level reaches the rows of both outlets, and their quantity is still the 7 from
    // creation.
    EXPECT_EQ(
        Count("SELECT count(*) FROM inventory WHERE product_id = $1 AND reorder_level = 4 AND quantity = 7",
              id),
        2);

    // a category of another organization is refused, and nothing of the request is applied
    ExpectError(put(json::Dump(OrderedJson{{"price", 99}, {"category_id", *category_}})), 500, "900",
                "product_service", "invalid category: record not found");
    // Still 3.5 and not 99: the price sent along with the refused category was not written.
    EXPECT_EQ(Data(Get("/" + id, tenant))["price"], 3.5);
}

TEST_F(ProductTest, DeleteIsRefusedWhileStockOrOrderLinesRefer) {
    // No initial stock is given; the inventory rows alone are enough to block the delete.
    auto stocked = Create(Unique("Stocked"), {{"create_inventory", true}, {"variants", {{{"name", "One"}}}}});
    auto id = stocked["id"].get<std::string>();
    ExpectError(Delete(id), 500, "900", "product_service",
                "cannot delete product: it has inventory records associated with it");
    // Removes the rows directly in the database, which lifts the guard for the next attempt.
    ASSERT_TRUE(server_->Pool().ExecWrite("DELETE FROM inventory WHERE product_id = $1", {db::P(id)}));
    EXPECT_EQ(Data(Delete(id)), Json({{"message", "Product deleted successfully"}}));
    ExpectError(Get("/" + id), 500, "900", "product_service", "product not found: record not found");
    // The variant made with the product must go with it, leaving no orphaned row.
    EXPECT_EQ(Count("SELECT count(*) FROM product_variants WHERE product_id = $1", id), 0);

    // Created without inventory, so the order line added below is the one thing that can block its
    // delete.
    auto sold = Create(Unique("Sold"))["id"].get<std::string>();
    auto order = Uuid::NewV4();
    // Writes the order straight into the table, past the order endpoints. Its amounts agree with
    // the line that follows: 10 plus 1 tax is 11.
    ASSERT_TRUE(server_->Pool().ExecWrite(
        "INSERT INTO orders (id, organization_id, outlet_id, user_id, order_number, "
        "order_type, subtotal, tax_amount, "
        "total_amount) VALUES ($1, $2, $3, $4, $5, 'dine_in', 10, 1, 11)",
        {db::P(order), db::P(tenant_->organization_id), db::P(tenant_->outlet_id), db::P(tenant_->admin.id),
         db::P("ORD/TEST/" + order.String().substr(0, 6))}));
    // Comes after the order, since the line refers to both the order and the product.
    ASSERT_TRUE(
        server_->Pool().ExecWrite("INSERT INTO order_items (order_id, product_id, quantity, unit_price, "
                                  "total_price) VALUES ($1, $2, 1, 10, 10)",
                                  {db::P(order), db::P(sold)}));
    ExpectError(Delete(sold), 500, "900", "product_service",
                "cannot delete product: it has order items associated with it");
}

TEST_F(ProductTest, AnotherOrganizationsProductIsAnsweredAsMissing) {
    auto mine = Create(Unique("Mine"))["id"].get<std::string>();
    const std::string missing = "product not found: record not found";
    // A real product of tenant_ and an id that doesn't exist must get the same answer, so the
    // other organization can't tell whether a product is there.
    for (const auto& target : {mine, Uuid::NewV4().String()}) {
        SCOPED_TRACE(target);
        ExpectError(Get("/" + target, *other_), 500, "900", "product_service", missing);
        ExpectError(Put(target, R"({"price": 1})", *other_), 500, "900", "product_service", missing);
        ExpectError(Delete(target, *other_), 500, "900", "product_service", missing);
    }
    // nor may a product be created in another organization's category
    ExpectError(Post({{"category_id", *category_}, {"name", "Intruder"}}, *other_), 500, "900",
                "product_service", "invalid category: record not found");
    // The price is 10 and not the 1 sent by the other organization, and the product is still there
    // after its delete request.
    EXPECT_EQ(Data(Get("/" + mine))["price"], 10);
}

TEST_F(ProductTest, ListFiltersSearchAndLoadsVariants) {
    // A tenant of its own holds exactly the three products made here, so totals can be compared
    // exactly.
    auto tenant = SeedTenant(*server_);
    auto drinks = catalog::CreateCategory(*server_, tenant, "Drinks");
    auto food = catalog::CreateCategory(*server_, tenant, "Food");
    catalog::CreateProduct(*server_, tenant, drinks, "Cola", {{"price", 2}, {"sku", "DRK-COLA"}});
    catalog::CreateProduct(
        *server_, tenant, drinks, "Lemonade",
        {{"price", 3}, {"description", "50% lemon"}, {"variants", {{{"name", "Pitcher"}}}}});
    auto soup = catalog::CreateProduct(*server_, tenant, food, "Soup", {{"price", 6}});
    // Switched off by an update, because creation ignores the flag.
    Data(client_->Put("/api/v1/products/" + soup["id"].get<std::string>(), R"({"is_active": false})",
                      tenant.admin.Auth()));
    auto list = [&](const std::string& q) {
        return Data(client_->Get("/api/v1/products" + q, tenant.admin.Auth()));
    };
    // Collects the names in a set, so the filter checks say nothing about the order of a page.
    auto names = [&](const std::string& q) {
        std::set<std::string> out;
        // Kept in a variable because looping straight over a member of the returned temporary
        // would leave the loop reading destroyed data.
        auto page = list(q);
        for (const auto& p : page["products"]) out.insert(p["name"].get<std::string>());
        return out;
    };

    auto all = list("?limit=20");
    EXPECT_EQ(all["total_count"], 3);
    EXPECT_EQ(all["total_pages"], 1);
    for (const auto& p : all["products"]) {
        EXPECT_FALSE(p.contains("category"));
        // The variants key is left out for products that have none; of the three, Lemonade alone
        // has one.
        EXPECT_EQ(p.contains("variants"), p["name"] == "Lemonade");
    }
    using Names = std::set<std::string>;
    // Decodes to a single percent sign and finds all three, so it works as a wildcard. As a
    // literal it would match just the description "50% lemon".
    EXPECT_EQ(names("?search=%25"), (Names{"Cola", "Lemonade", "Soup"}));
    // Lower case finds DRK-COLA, so the search covers the SKU and ignores case.
    EXPECT_EQ(names("?search=drk-"), (Names{"Cola"}));
    // Decodes to "0% l_mon". The percent stands for any text and the underscore for any one
    // character, which fits "50% lemon" in Lemonade's description.
    EXPECT_EQ(names("?search=0%25%20l_mon"), (Names{"Lemonade"}));
    EXPECT_EQ(names("?category_id=" + drinks), (Names{"Cola", "Lemonade"}));
    // The upper bound is inclusive, as Soup costs exactly 6; Cola at 2 falls below the lower one.
    EXPECT_EQ(names("?min_price=2.5&max_price=6"), (Names{"Lemonade", "Soup"}));
    EXPECT_EQ(names("?is_active=false"), (Names{"Soup"}));
    // A value that is not understood drops the filter instead of being refused, so the inactive
    // Soup is listed too.
    EXPECT_EQ(names("?is_active=yes"), (Names{"Cola", "Lemonade", "Soup"}));
    // The filters are combined: all three names contain an o, and the active flag then removes
    // Soup.
    EXPECT_EQ(names("?business_type=restaurant&search=o&is_active=true"), (Names{"Cola", "Lemonade"}));
    // Naming another organization in the query gives an empty list, not that organization's
    // products.
    EXPECT_EQ(list("?organization_id=" + tenant_->organization_id.String())["total_count"], 0);
    // Three products at two per page leave one for the second page.
    EXPECT_EQ(list("?limit=2&page=2")["products"].size(), 1u);

    // Refusals of a query all share status, code and source here; only the text tells them apart.
    auto bad = [&](const std::string& q, const std::string& cause) {
        ExpectError(client_->Get("/api/v1/products" + q, tenant.admin.Auth()), 400, "310", "request", cause);
    };
    bad("?min_price=10&max_price=5", "min_price cannot be greater than max_price");
    bad("?min_price=-1", "min_price must be non-negative");
    bad("?max_price=-1", "max_price must be non-negative");
    // One past the largest limit allowed; page 0 below is likewise one short of the first page.
    bad("?limit=101", "limit must be between 1 and 100");
    bad("?page=0", "page must be at least 1");
}

// Each read of a page shows what changed since the last one: its variants, and which products it
// holds.
TEST_F(ProductTest, RepeatedListReadsShowWhatChangedMeanwhile) {
    auto tenant = SeedTenant(*server_);
    auto food = catalog::CreateCategory(*server_, tenant, "Food");
    auto tea = catalog::CreateProduct(*server_, tenant, food, "Tea", {{"variants", {{{"name", "Mug"}}}}});
    auto tea_id = tea["id"].get<std::string>();
    // Reads the list anew over HTTP each time and reduces it to variant names by product name.
    auto page = [&] {
        std::map<std::string, std::set<std::string>> variants_by_product;
        auto data = Data(client_->Get("/api/v1/products?limit=20", tenant.admin.Auth()));
        for (const auto& p : data["products"]) {
            // Looking the name up creates an empty set, so a product without variants still
            // appears in the result.
            auto& names = variants_by_product[p["name"].get<std::string>()];
            if (p.contains("variants"))
                for (const auto& v : p["variants"]) names.insert(v["name"].get<std::string>());
        }
        return variants_by_product;
    };
    using Page = std::map<std::string, std::set<std::string>>;
    EXPECT_EQ(page(), (Page{{"Tea", {"Mug"}}}));
    // The second read of unchanged data must equal the first, whether or not anything was
    // remembered from it.
    EXPECT_EQ(page(), (Page{{"Tea", {"Mug"}}}));

    // same products on the page, their variants changed
    auto pot = Data(
        client_->Post("/api/v1/products/" + tea_id + "/variants", R"({"name": "Pot"})", tenant.admin.Auth()));
    EXPECT_EQ(page(), (Page{{"Tea", {"Mug", "Pot"}}}));
    // Renames a variant: the products on the page and the number of variants stay the same, so
    // neither would give the change away.
    Data(client_->Put("/api/v1/products/" + tea_id + "/variants/" + pot["id"].get<std::string>(),
                      R"({"name": "Teapot"})", tenant.admin.Auth()));
    EXPECT_EQ(page(), (Page{{"Tea", {"Mug", "Teapot"}}}));

    // another product on the page, and one gone from it
    auto cake = catalog::CreateProduct(*server_, tenant, food, "Cake", {{"variants", {{{"name", "Slice"}}}}});
    EXPECT_EQ(page(), (Page{{"Tea", {"Mug", "Teapot"}}, {"Cake", {"Slice"}}}));
    // Cake was created without inventory, so the delete guard lets it go.
    Data(client_->Delete("/api/v1/products/" + cake["id"].get<std::string>(), tenant.admin.Auth()));
    EXPECT_EQ(page(), (Page{{"Tea", {"Mug", "Teapot"}}}));
}

// Replies are written from the stored values exactly: key order, null and left-out keys, prices
// in their shortest form, timestamps trimmed of trailing zeros, metadata keys sorted, <, > and &
// escaped. Rows are written here directly so every value is known to the byte.
TEST_F(ProductTest, ListAndGetWriteTheStoredValuesExactly) {
    auto tenant = SeedTenant(*server_);
    auto category = catalog::CreateCategory(*server_, tenant, "Exact");
    // The ids are chosen here so that they can be written into the expected text.
    const auto sweet = Uuid::NewV4(), plain = Uuid::NewV4(), small = Uuid::NewV4(), large = Uuid::NewV4();
    // The ASSERT leaves this lambda and not the test; a failed insert then shows again in the
    // comparisons below.
    auto exec = [&](const std::string& sql, const db::Params& params) {
        auto r = server_->Pool().ExecWrite(sql, params);
        ASSERT_TRUE(r.has_value()) << r.error().Message();
    };
    // Values go in as text and are cast by PostgreSQL, so a price such as 1234.50 reaches the
    // column without passing through a floating-point number.
    const std::string insert_product =
        "INSERT INTO products (id, organization_id, category_id, sku, name, description, price, cost, "
        "business_type, "
        "metadata, is_active, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7::numeric, "
        "$8::numeric, $9, "
        "$10::jsonb, $11, $12::timestamptz, $13::timestamptz)";
    // The metadata keys are deliberately out of order and the prices end in a zero, so the reply
    // has to sort and shorten them. The SKU is null here and empty text in the next row.
    exec(insert_product,
         {db::P(sweet), db::P(tenant.organization_id), db::P(category), db::Null(), db::P("Crème brûlée"),
          db::P("<b>Crème</b> & \"tea\""), db::P("1234.50"), db::P("0.10"), db::P("cafe"),
          db::P(R"({"z": 1, "a": [1.5, "x"], "m": {"k": null}})"), db::P(false),
          db::P("2025-03-07 10:00:00.25+00"), db::P("2025-03-07 10:00:00+00")});
    // Its timestamps use all six decimals, the case where nothing may be trimmed.
    exec(insert_product,
         {db::P(plain), db::P(tenant.organization_id), db::P(category), db::P(""), db::P("Plain"), db::Null(),
          db::P("10"), db::P("0"), db::P("restaurant"), db::P("{}"), db::P(true),
          db::P("2025-03-07 10:00:01.000001+00"), db::P("2025-12-31 23:59:59.999999+00")});
    const std::string insert_variant =
        "INSERT INTO product_variants (id, product_id, name, price_modifier, cost, metadata, created_at, "
        "updated_at) "
        "VALUES ($1, $2, $3, $4::numeric, $5::numeric, $6::jsonb, $7::timestamptz, $8::timestamptz)";
    exec(insert_variant,
         {db::P(small), db::P(sweet), db::P("Small"), db::P("-0.50"), db::P("0.00"), db::P("{}"),
          db::P("2025-03-07 10:00:00.1+00"), db::P("2025-03-07 10:00:00.123456+00")});
    // Large is dated earlier than Small, yet the expected text lists Small first, so the reply
    // isn't ordered by creation time.
    exec(insert_variant, {db::P(large), db::P(sweet), db::P("Large"), db::P("99999999.99"), db::P("0.30"),
                          db::P(R"({"ml": 500, "cup": "paper"})"), db::P("2025-03-07 10:00:00+00"),
                          db::P("2025-03-07 10:00:00+00")});

    const std::string org = tenant.organization_id.String();
    const std::string sweet_json = fmt::format(
        R"({{"id":"{0}","organization_id":"{1}","category_id":"{2}","sku":null,"name":"Crème brûlée",)"
        R"("description":"\u003cb\u003eCrème\u003c/b\u003e \u0026 \"tea\"","price":1234.5,"cost":0.1,)"
        R"("business_type":"cafe","metadata":{{"a":[1.5,"x"],"m":{{"k":null}},"z":1}},"is_active":false,)"
        R"("created_at":"2025-03-07T10:00:00.25Z","updated_at":"2025-03-07T10:00:00Z","variants":[)"
        R"({{"id":"{3}","product_id":"{0}","name":"Small","price_modifier":-0.5,"cost":0,"metadata":{{}},)"
        R"("created_at":"2025-03-07T10:00:00.1Z","updated_at":"2025-03-07T10:00:00.123456Z"}},)"
        R"({{"id":"{4}","product_id":"{0}","name":"Large","price_modifier":99999999.99,"cost":0.3,)"
        R"("metadata":{{"cup":"paper","ml":500}},"created_at":"2025-03-07T10:00:00Z",)"
        R"("updated_at":"2025-03-07T10:00:00Z"}}]}})",
        sweet.String(), org, category, small.String(), large.String());
    // There is no variants key at all, the empty SKU stays distinct from null, and the null
    // description is written out.
    const std::string plain_json = fmt::format(
        R"({{"id":"{0}","organization_id":"{1}","category_id":"{2}","sku":"","name":"Plain","description":null,)"
        R"("price":10,"cost":0,"business_type":"restaurant","metadata":{{}},"is_active":true,)"
        R"("created_at":"2025-03-07T10:00:01.000001Z","updated_at":"2025-12-31T23:59:59.999999Z"}})",
        plain.String(), org, category);
    auto envelope = [](const std::string& data) {
        return R"({"success":true,"data":)" + data + R"(,"errors":null})";
    };

    // Returns the raw body. Parsing it would hide key order, number form and escaping, which are
    // what this test compares.
    auto get = [&](const std::string& path) {
        auto r = client_->Get("/api/v1/products" + path, tenant.admin.Auth());
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body;
    };
    EXPECT_EQ(get("/" + sweet.String()), envelope(sweet_json));
    EXPECT_EQ(get("/" + plain.String()), envelope(plain_json));
    // The list must contain the same text as the single reads, product for product. Two rows at a
    // limit of 5 make one page.
    EXPECT_EQ(get("?limit=5"), envelope(R"({"products":[)" + sweet_json + "," + plain_json +
                                        R"(],"total_count":2,"page":1,"limit":5,"total_pages":1})"));
    // At a limit of 1 the two rows make two pages, and the second holds just the plain product.
    EXPECT_EQ(get("?limit=1&page=2"), envelope(R"({"products":[)" + plain_json +
                                               R"(],"total_count":2,"page":2,"limit":1,"total_pages":2})"));
}

namespace {

// What a repository sends: each Exec and each ExecAll is one round trip.
class CountingExecutor final : public db::Executor {
public:
    // Keeps a reference without owning it, so the wrapped executor must outlive this one.
    explicit CountingExecutor(db::Executor& inner) : inner_(inner) {}
    // Counts before passing the call on, so a statement that fails is counted too; the result goes
    // back unchanged.
    Result<db::Rows> Run(db::Kind kind, std::string_view sql, const db::Params& params) override {
        ++round_trips;
        return inner_.Run(kind, sql, params);
    }
    // Adds one for the whole batch, however many statements it holds. That is what lets a page
    // with four queries count as 1.
    std::vector<Result<db::Rows>> ExecAll(const std::vector<db::Statement>& statements) override {
        ++round_trips;
        return inner_.ExecAll(statements);
    }
    // Public so that a test can set it back to 0 before each read it measures.
    int round_trips = 0;

private:
    db::Executor& inner_;
};

}  // namespace

// A page costs one round trip whatever it holds: the count, the products, their categories and
// their variants are sent together. One product with its relations is one statement.
TEST_F(ProductTest, APageWithItsRelationsIsOneRoundTrip) {
    auto tenant = SeedTenant(*server_);
    auto drinks = catalog::CreateCategory(*server_, tenant, "Drinks");
    auto food = catalog::CreateCategory(*server_, tenant, "Food");
    // Filled by make under the id the server gave each product, then used to check both the pages
    // and the single reads.
    std::map<std::string, std::pair<std::string, size_t>> expected;  // id -> category, variant count
    auto make = [&](const std::string& category, const std::string& name, const OrderedJson& variants) {
        auto p = catalog::CreateProduct(*server_, tenant, category, name, {{"variants", variants}});
        expected[p["id"].get<std::string>()] = {category, variants.size()};
    };
    // A product without variants belongs in the set: it must still be returned, with a variant
    // count of 0.
    make(drinks, "Cola", OrderedJson::array());
    make(drinks, "Juice", {{{"name", "Small"}}, {{"name", "Large"}}});
    make(food, "Soup", {{{"name", "Bowl"}}});

    // Wraps the pool after the products were made through the server, so creating them isn't
    // counted. The repository is then called directly, without HTTP in between.
    CountingExecutor counting(server_->Pool());
    repository::ProductRepositoryImpl repo(counting);
    // Limits the list to this tenant; the suite's other products share the table and would change
    // the totals.
    const db::Filters mine{{"organization_id", db::P(tenant.organization_id)}};
    struct Case {
        int64_t limit, offset;
        size_t rows;
    };
    // The expected rows are what remains of 3 after the offset, capped by the limit: offset 2 with
    // limit 2 leaves 1, and offset 10 leaves none. The empty page must also take a single round
    // trip.
    for (const Case& c : {Case{10, 0, 3}, Case{2, 0, 2}, Case{2, 2, 1}, Case{1, 1, 1}, Case{10, 10, 0}}) {
        SCOPED_TRACE(fmt::format("limit {} offset {}", c.limit, c.offset));
        counting.round_trips = 0;
        auto page = repo.List(mine, c.limit, c.offset);
        ASSERT_TRUE(page.has_value()) << page.error().Message();
        EXPECT_EQ(counting.round_trips, 1);
        // The total counts all matching products, not those on the page, so it is 3 even past the
        // end.
        EXPECT_EQ(page->total, 3);
        ASSERT_EQ(page->rows.size(), c.rows);
        for (const auto& p : page->rows) {
            // The lookup throws for an id that wasn't created here, so a foreign product can't
            // pass unnoticed.
            const auto& [category, variants] = expected.at(p.id.String());
            // Fails before the dereference below if the category wasn't loaded.
            ASSERT_TRUE(p.category);
            EXPECT_EQ(p.category->id.String(), category);
            EXPECT_EQ(p.variants.size(), variants);
            // Makes sure variants fetched in one go for several products were handed to the right
            // one.
            for (const auto& v : p.variants) EXPECT_EQ(v.product_id, p.id);
        }
    }

    // Reads each product singly and holds it to the same category and variant count as the pages.
    for (const auto& [id, relations] : expected) {
        counting.round_trips = 0;
        auto one = repo.GetWithCategory(*Uuid::Parse(id));
        ASSERT_TRUE(one.has_value()) << one.error().Message();
        EXPECT_EQ(counting.round_trips, 1);
        ASSERT_TRUE(one->category);
        EXPECT_EQ(one->category->id.String(), relations.first);
        EXPECT_EQ(one->variants.size(), relations.second);
    }
    // An unknown id is an error and not an empty product. Its message is the tail of the "product
    // not found: record not found" that the HTTP tests expect.
    auto missing = repo.GetWithCategory(Uuid::NewV4());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().Message(), "record not found");
}
