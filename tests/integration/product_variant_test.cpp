// Product variants through HTTP under their product: checks, name uniqueness, metadata merge, tenancy.
#include <gtest/gtest.h>

#include <functional>

#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using catalog::Data;
using catalog::ExpectError;
using catalog::Unique;

namespace {

// Drives the variant routes nested under a product and compares status, error code, source and
// cause with fixed expectations. Suite setup stores one category that the tests share; each test
// then makes its own products through NewProduct, so variants of one test don't show up in
// another's lists. The request helpers build their address with Path and sign in as the admin of
// the given tenant, which lets the same call be repeated as another organization. The last test
// also writes to the database directly, to reach a state the API refuses.
class ProductVariantTest : public TenantSuite<ProductVariantTest> {
protected:
    static void SetUpTestSuite() {
        TenantSuite::SetUpTestSuite();
        // The base setup has to run first, because creating the category already uses the server
        // and the tenant. The id is held by pointer and freed in the suite teardown.
        category_ = new std::string(catalog::CreateCategory(*server_, *tenant_, "Coffee"));
    }
    static void TearDownTestSuite() {
        delete category_;
        TenantSuite::TearDownTestSuite();
    }
    static std::string* category_;

    std::string NewProduct() {
        // The unique name lets a test call this twice, or several tests share the category,
        // without two products of the same name. Without an object in the reply the result is an
        // empty string.
        auto p = catalog::CreateProduct(*server_, *tenant_, *category_, Unique("Espresso"));
        return p.is_object() ? p["id"].get<std::string>() : std::string();
    }
    static std::string Path(const std::string& product, const std::string& variant = {}) {
        // Without a variant this gives the collection, /api/v1/products/p/variants; with variant v
        // it gives /api/v1/products/p/variants/v.
        return "/api/v1/products/" + product + "/variants" + (variant.empty() ? "" : "/" + variant);
    }
    HttpResponse Post(const std::string& product, const std::string& body, const SeededTenant& t = *tenant_) {
        // The default tenant is evaluated at each call, so it is the one the suite setup has put
        // in place. Passing another tenant changes the credentials but not the path.
        return client_->Post(Path(product), body, t.admin.Auth());
    }
    HttpResponse Put(const std::string& product, const std::string& variant, const std::string& body,
                     const SeededTenant& t = *tenant_) {
        return client_->Put(Path(product, variant), body, t.admin.Auth());
    }
    HttpResponse Get(const std::string& product, const std::string& variant = {},
                     const SeededTenant& t = *tenant_) {
        return client_->Get(Path(product, variant), t.admin.Auth());
    }
    HttpResponse Delete(const std::string& product, const std::string& variant,
                        const SeededTenant& t = *tenant_) {
        return client_->Delete(Path(product, variant), t.admin.Auth());
    }
    std::string Create(const std::string& product, const OrderedJson& body) {
        // For tests that need a variant only as a starting point: it gives back the id, or an
        // empty string when the reply holds no object. Tests that expect a refusal call Post
        // instead.
        auto d = Data(Post(product, json::Dump(body)));
        return d.is_object() ? d["id"].get<std::string>() : std::string();
    }
};
std::string* ProductVariantTest::category_ = nullptr;

}  // namespace

TEST_F(ProductVariantTest, CreateListGetAndDelete) {
    auto product = NewProduct();
    EXPECT_EQ(Data(Get(product)), Json::array());
    auto d = Data(Post(product, R"({"name": "Double", "price_modifier": 1.5, "cost": 0.4})"));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["product_id"], product);
    EXPECT_EQ(d["price_modifier"], 1.5);
    EXPECT_EQ(d["cost"], 0.4);
    // Metadata left out of the request comes back as an empty object, not as null.
    EXPECT_EQ(d["metadata"], Json::object());
    auto id = d["id"].get<std::string>();

    EXPECT_EQ(Data(Get(product, id))["name"], "Double");
    EXPECT_EQ(Data(Get(product)).size(), 1u);
    // The product's own reply embeds its variants, so a new variant must show up there as well as
    // under its own path.
    auto with_variant = Data(client_->Get("/api/v1/products/" + product, tenant_->admin.Auth()));
    EXPECT_EQ(with_variant["variants"][0]["id"], id);

    EXPECT_EQ(Data(Delete(product, id)), Json({{"message", "Product variant deleted successfully"}}));
    // A missing variant is reported as status 500 with code 900, not as 404; clients see the
    // lookup error in the cause.
    ExpectError(Get(product, id), 500, "900", "product_variant_service",
                "product variant not found: record not found");
    // a product that does not exist simply has no variants
    EXPECT_EQ(Data(Get(Uuid::NewV4().String())), Json::array());
}

TEST_F(ProductVariantTest, RequestsAreChecked) {
    auto product = NewProduct();
    auto id = Create(product, {{"name", "Tall"}});
    struct Case {
        std::string body;
        std::string code;
        std::string cause;
    };
    // A name of two spaces counts as missing, so length alone doesn't satisfy the check. The 256
    // characters are one past the limit of 255.
    const Case create_cases[] = {
        {"", "303", "EOF"},
        {R"({"name": "  "})", "303", "name is required"},
        {json::Dump(OrderedJson{{"name", std::string(256, 'v')}}), "310",
         "name must be between 1 and 255 characters"},
    };
    for (const auto& c : create_cases) {
        SCOPED_TRACE(c.cause);
        ExpectError(Post(product, c.body), 400, c.code, "request", c.cause);
    }
    // Cost alone doesn't count as a field to update: {"cost": 2} gets the same answer as {}. A
    // blank name is told apart from an absent one here, with code 310 where creation answers 303.
    const Case update_cases[] = {
        {"{}", "303", "at least one field must be provided for update"},
        {R"({"cost": 2})", "303", "at least one field must be provided for update"},
        {R"({"name": " "})", "310", "name cannot be empty"},
        {json::Dump(OrderedJson{{"name", std::string(256, 'v')}}), "310",
         "name must be between 1 and 255 characters"},
        {"nope", "303", "Invalid request body"},
    };
    for (const auto& c : update_cases) {
        SCOPED_TRACE(c.cause);
        ExpectError(Put(product, id, c.body), 400, c.code, "request", c.cause);
    }
    // Each id in the path is checked separately, so the cause tells which of the two is malformed.
    ExpectError(Get("bad", id), 400, "310", "request", "Invalid product ID");
    ExpectError(Get(product, "bad"), 400, "310", "request", "Invalid product variant ID");
}

TEST_F(ProductVariantTest, NamesAreUniqueWithinAProductAndUpdatesMergeMetadata) {
    auto product = NewProduct();
    auto elsewhere = NewProduct();
    auto id = Create(product, {{"name", "Oat"}, {"metadata", {{"a", 1}}}});
    // The same name under a second product sets the scope: the refusal that follows concerns the
    // first product alone.
    Create(elsewhere, {{"name", "Oat"}});
    ExpectError(Post(product, R"({"name": "Oat"})"), 500, "900", "product_variant_service",
                "variant with name 'Oat' already exists for this product");

    // Sending a variant its own name must pass, so the uniqueness check has to leave out the
    // variant being updated. The stored {"a": 1} and the sent {"b": 2} combine; replacing the
    // metadata would lose a.
    auto renamed = Data(Put(product, id, R"({"name": "Oat", "metadata": {"b": 2}})"));
    EXPECT_EQ(renamed["metadata"], Json({{"a", 1}, {"b", 2}}));
    // Fields left out keep their values, hence the name is still Oat. Cost is accepted here
    // because price_modifier comes with it.
    auto priced = Data(Put(product, id, R"({"price_modifier": 0.75, "cost": 0.3})"));
    EXPECT_EQ(priced["price_modifier"], 0.75);
    EXPECT_EQ(priced["cost"], 0.3);
    EXPECT_EQ(priced["name"], "Oat");

    auto soy = Create(product, {{"name", "Soy"}});
    ExpectError(Put(product, soy, R"({"name": "Oat"})"), 500, "900", "product_variant_service",
                "variant with name 'Oat' already exists for this product");
}

TEST_F(ProductVariantTest, VariantsOutsideThePathOrTheOrganizationAreMissing) {
    auto product = NewProduct();
    auto other_product = NewProduct();
    auto id = Create(product, {{"name", "Decaf"}});
    const std::string missing = "product variant not found: record not found";

    // under the wrong product
    ExpectError(Get(other_product, id), 500, "900", "product_variant_service", missing);
    // The body is valid, so the request gets past the field checks and fails on the lookup itself.
    ExpectError(Put(other_product, id, R"({"name": "x"})"), 500, "900", "product_variant_service", missing);
    ExpectError(Delete(other_product, id), 500, "900", "product_variant_service", missing);

    // from another organization, through the right product
    ExpectError(Get(product, id, *other_), 500, "900", "product_variant_service", missing);
    ExpectError(Put(product, id, R"({"name": "x"})", *other_), 500, "900", "product_variant_service",
                missing);
    ExpectError(Delete(product, id, *other_), 500, "900", "product_variant_service", missing);
    // Listing doesn't fail for the other organization; it answers with an empty array, just as for
    // an unknown product.
    EXPECT_EQ(Data(Get(product, {}, *other_)), Json::array());
    // Creation looks the product up within the caller's organization first, so the cause names the
    // product, not the variant.
    ExpectError(Post(product, R"({"name": "Sneaky"})", *other_), 500, "900", "product_variant_service",
                "invalid product: record not found");

    // The name is still Decaf, which shows that the refused updates and deletions above changed
    // nothing.
    EXPECT_EQ(Data(Get(product, id))["name"], "Decaf");
}

TEST_F(ProductVariantTest, NoVariantSellsBelowZero) {
    // The product sells at 10.00: a modifier may bring a variant down to 0.00, not below.
    auto product = NewProduct();
    auto id = Create(product, {{"name", "Free"}, {"price_modifier", -10}});
    // Later cases put this id in their path; an empty one would address the collection instead.
    ASSERT_FALSE(id.empty());
    const std::string refused =
        "price modifier cannot make the variant's price negative: product price 10.00, price modifier ";
    struct Case {
        std::string name;
        std::function<HttpResponse()> call;
        std::string cause;  // empty: accepted
    };
    // The order matters, as the cases share one variant. The refused -25 leaves the modifier at
    // -10, then -2.5 is stored. Against that, a price of 2.49 would give -0.01 and is refused,
    // while 2.50 gives exactly 0.00 and passes. The lambdas send nothing until the loop calls
    // them.
    const Case cases[] = {
        {"create a cent below",
         [&] { return Post(product, R"({"name": "Under", "price_modifier": -10.01})"); }, refused + "-10.01"},
        {"update below", [&] { return Put(product, id, R"({"price_modifier": -25})"); }, refused + "-25.00"},
        {"update to a plain discount", [&] { return Put(product, id, R"({"price_modifier": -2.5})"); }, ""},
        {"the product's price lowered below it",
         [&] {
             return client_->Put("/api/v1/products/" + product, R"({"price": 2.49})", tenant_->admin.Auth());
         },
         "price modifier cannot make the variant's price negative: product price 2.49, price modifier -2.50"},
        {"the product's price lowered to it",
         [&] {
             return client_->Put("/api/v1/products/" + product, R"({"price": 2.50})", tenant_->admin.Auth());
         },
         ""},
        {"with the product",
         [&] {
             // This case makes a product of its own at 10, so the price lowered just before has no
             // effect on it: 10 - 11 is -1, and the variant is refused along with the product.
             return client_->Post(
                 "/api/v1/products",
                 json::Dump(OrderedJson{{"category_id", *category_},
                                        {"name", Unique("Espresso")},
                                        {"price", 10},
                                        {"variants", {{{"name", "Under"}, {"price_modifier", -11}}}}}),
                 tenant_->admin.Auth());
         },
         refused + "-11.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.call();
        // An empty cause has to be handled apart, since ends_with would accept any text for it.
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, 200) << r.body;
            continue;
        }
        EXPECT_EQ(r.status, 500) << r.body;
        // Only the end is compared, which leaves room for text that wraps the cause on some of
        // these routes.
        EXPECT_EQ(r.JsonBody()["errors"][0]["cause"].get<std::string>().ends_with(c.cause), true) << r.body;
    }
    // The last accepted modifier is still stored, and the count of one shows that the refused
    // "Under" variant was not added.
    EXPECT_EQ(Data(Get(product, id))["price_modifier"], -2.5);
    EXPECT_EQ(Data(Get(product)).size(), 1u);

    // A line priced below zero (the product's price lowered past a variant's discount since) is
    // refused when ordered, so it cannot lower the total past the discount rules.
    auto lowered = server_->Pool().ExecWrite("UPDATE products SET price = 2.00 WHERE id = $1",
                                             {db::P(Uuid::ParseOrNil(product))});
    ASSERT_TRUE(lowered.has_value());
    // The first line sells at 2.00, the second at -0.50 each, so the total would still be 2.00 -
    // 1.00 = 1.00. A check on the total alone would miss it; the unit price of each line must be
    // checked. Items are counted from 1 in the message.
    OrderedJson order = {{"outlet_id", tenant_->outlet_id.String()},
                         {"order_type", "takeout"},
                         {"order_items",
                          {{{"product_id", product}, {"quantity", 1}},
                           {{"product_id", product}, {"product_variant_id", id}, {"quantity", 2}}}}};
    ExpectError(client_->Post("/api/v1/orders", json::Dump(order), tenant_->admin.Auth()), 500,
                "internal_error", "OrderHandler::CreateOrder",
                "failed to create order: unit price cannot be negative for item 2");
}
