// Another organization's records, named by a path or body identifier, are answered exactly as
// records that do not exist: same status, same words. Every route that takes an identifier is
// tried both ways.
#include <gtest/gtest.h>

#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;

namespace {

// Checks that an id owned by another organization gets the same answer as an id nobody owns.
// `Make` builds the same set of records for each tenant; the first test then runs a table of
// requests, each sent twice by our admin, once with the other tenant's id and once with a fresh
// random one. Statuses must agree, and so must bodies once the ids in them are masked. The second
// test does the same for resources created through the API, and both finish by checking that the
// other tenant's data is unchanged.
class ScopingTest : public sales::SalesSuite<ScopingTest> {
protected:
    // What each kind of record is, ours and theirs.
    struct Records {
        // Ids are kept as text because they are spliced into paths and JSON bodies. All members
        // share one type, so a single pointer to member can pick whichever kind a request is
        // about.
        std::string user, outlet, category, product, variant, stock, customer, method, order, line, payment,
            file, organization;
    };

    // Written straight to the table with an id chosen here, so the variant exists without relying
    // on the routes under test.
    static Uuid Variant(const Uuid& product) {
        Uuid id = Uuid::NewV4();
        Sql("INSERT INTO product_variants (id, product_id, name) VALUES ($1, $2, 'Large')",
            {db::P(id), db::P(product)});
        return id;
    }
    // The database generates the id and returns it as text. Text that does not parse becomes a nil
    // id, which the first test rejects before it sends any request.
    static Uuid StockRow(const Uuid& product, const Uuid& outlet) {
        return Uuid::ParseOrNil(Text(
            "INSERT INTO inventory (outlet_id, product_id, quantity) VALUES ($1, $2, 5) RETURNING id::text",
            {db::P(outlet), db::P(product)}));
    }
    static Uuid Customer(const SeededTenant& t) {
        return Uuid::ParseOrNil(
            Text("INSERT INTO customers (organization_id, name) VALUES ($1, 'Someone') RETURNING id::text",
                 {db::P(t.organization_id)}));
    }
    // Inserts just the row, with no upload through the API. `file_name` is a new UUID on each
    // call, so the two tenants' files differ there even though the other names are the same.
    static Uuid File(const SeededTenant& t) {
        return Uuid::ParseOrNil(Text(
            "INSERT INTO files (organization_id, user_id, file_name, original_name, file_url, file_size, "
            "mime_type, file_type, upload_path) VALUES ($1, $2, $3, 'a.png', 'http://x/a.png', 1, "
            "'image/png', 'image', 'x/a.png') RETURNING id::text",
            {db::P(t.organization_id), db::P(t.admin.id), db::P(Uuid::NewV4().String() + ".png")}));
    }

    // The product comes first because the sale, the category, the variant and the stock row all
    // depend on it, and the payment needs both the sale and the method. Setup failures are not
    // reported here: they leave an empty or nil id for the caller to catch.
    Records Make(const SeededTenant& t) {
        Records r;
        const Uuid product = Product(t, "10.00");
        const Uuid method = Method(t);
        auto sale = Open(t.outlet_id, {{product, 2}}, t);
        // Pays 1 towards two items at 10.00, so there is a payment to name while the order stays
        // `pending`, the status the closing check expects.
        auto paid = Data(Post("/payments", Payment(sale.id, method, 1), t));
        r.user = t.admin.id.String();
        r.outlet = t.outlet_id.String();
        // `Product` hands back only the product's id, so the category it was put in is read from
        // the row.
        r.category = Text("SELECT category_id::text FROM products WHERE id = $1", {db::P(product)});
        r.product = product.String();
        r.variant = Variant(product).String();
        r.stock = StockRow(product, t.outlet_id).String();
        r.customer = Customer(t).String();
        r.method = method.String();
        r.order = sale.id.String();
        // A failed sale has no lines, and indexing into an empty list would be undefined; the
        // empty string fails the id check in the test instead.
        r.line = sale.lines.empty() ? "" : sale.lines[0].String();
        r.payment = paid.is_object() && paid.contains("id") ? paid["id"].get<std::string>() : "";
        r.file = File(t).String();
        r.organization = t.organization_id.String();
        return r;
    }
};

}  // namespace

// Two answers are compared with each other rather than with fixed texts, so a route may word its
// refusal as it likes, provided the wording does not reveal that the record exists.
TEST_F(ScopingTest, AnotherOrganizationsRecordsAnswerAsMissingOnes) {
    const Records us = Make(*tenant_), them = Make(*other_);
    // These ids depend on inserts or API calls that may have failed. An empty or nil one would
    // itself name no record, and the comparison below would then pass without testing anything.
    for (const auto* r : {&us, &them})
        for (const auto* id :
             {&r->variant, &r->stock, &r->customer, &r->order, &r->line, &r->payment, &r->file})
            ASSERT_TRUE(Uuid::Parse(*id) && !Uuid::ParseOrNil(*id).IsNil()) << *id;

    // `{}` is where the identifier under test goes; everything else names the caller's own records.
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        // Selects which of the other tenant's ids replaces `{}`: with `&Records::line`, the
        // request receives `them.line`.
        const std::string Records::*kind;
    };
    // Builds one order line of quantity 1. The variant key is left out altogether when no variant
    // is given, rather than sent as an empty string.
    auto line = [&](const std::string& product, const std::string& variant = "") {
        OrderedJson l = {{"product_id", product}, {"quantity", 1}};
        if (!variant.empty()) l["product_variant_id"] = variant;
        return l;
    };
    // Takes the nested braces of the table as JSON. Pairs that start with a string become objects,
    // so lists of items are spelled `OrderedJson::array` to keep a one-element list from being
    // read as something else.
    auto dump = [](const OrderedJson& j) { return json::Dump(j); };
    const std::string o = "/api/v1/orders/" + us.order;
    // Each row puts `{}` in one role and fills the others with our own valid ids, so the id under
    // test is the only thing that can separate the two answers. A route taking several ids
    // therefore has several rows: adding items is tried with a foreign order, product and variant
    // in turn. Rows state no expected status. A body must not contain an empty JSON object,
    // because its two braces would be replaced as well; requests without a body use an empty
    // string.
    const Case cases[] = {
        {"GET", "/api/v1/users/{}", "", &Records::user},
        {"PUT", "/api/v1/users/{}", R"({"name":"Taken"})", &Records::user},
        {"DELETE", "/api/v1/users/{}", "", &Records::user},
        {"PUT", "/api/v1/users/{}/activate", "", &Records::user},
        {"PUT", "/api/v1/users/{}/deactivate", "", &Records::user},
        {"PUT", "/api/v1/users/{}/password",
         R"({"current_password":"password123","new_password":"other-pass"})", &Records::user},
        {"POST", "/api/v1/users",
         dump({{"organization_id", "{}"},
               {"email", "x@example.com"},
               {"password", "secret"},
               {"role", "waiter"}}),
         &Records::organization},
        {"POST", "/api/v1/users",
         dump({{"organization_id", us.organization},
               {"outlet_id", "{}"},
               {"email", "x@example.com"},
               {"password", "secret"},
               {"role", "waiter"}}),
         &Records::outlet},
        {"PUT", "/api/v1/users/" + us.user, R"({"outlet_id":"{}"})", &Records::outlet},

        {"GET", "/api/v1/outlets/{}", "", &Records::outlet},
        {"PUT", "/api/v1/outlets/{}", R"({"name":"Taken"})", &Records::outlet},
        {"GET", "/api/v1/outlets/printer-setting/{}", "", &Records::outlet},
        {"PUT", "/api/v1/outlets/printer-setting/{}", R"({"footer":"Taken"})", &Records::outlet},

        {"GET", "/api/v1/categories/{}", "", &Records::category},
        {"PUT", "/api/v1/categories/{}", R"({"description":"Taken"})", &Records::category},
        {"DELETE", "/api/v1/categories/{}", "", &Records::category},
        {"POST", "/api/v1/products",
         dump({{"category_id", "{}"}, {"name", "Stolen"}, {"sku", "S-1"}, {"price", 1}, {"cost", 0}}),
         &Records::category},
        {"GET", "/api/v1/products/{}", "", &Records::product},
        {"PUT", "/api/v1/products/{}", R"({"price":1})", &Records::product},
        {"PUT", "/api/v1/products/" + us.product, R"({"category_id":"{}"})", &Records::category},
        {"DELETE", "/api/v1/products/{}", "", &Records::product},
        {"GET", "/api/v1/products/{}/variants", "", &Records::product},
        {"POST", "/api/v1/products/{}/variants", R"({"name":"Huge","price_modifier":1})", &Records::product},
        {"GET", "/api/v1/products/{}/variants/" + us.variant, "", &Records::product},
        {"GET", "/api/v1/products/" + us.product + "/variants/{}", "", &Records::variant},
        {"PUT", "/api/v1/products/" + us.product + "/variants/{}", R"({"price_modifier":1})",
         &Records::variant},
        {"DELETE", "/api/v1/products/" + us.product + "/variants/{}", "", &Records::variant},

        {"GET", "/api/v1/inventory/{}", "", &Records::stock},
        {"PUT", "/api/v1/inventory/{}", R"({"quantity":1})", &Records::stock},
        {"DELETE", "/api/v1/inventory/{}", "", &Records::stock},
        {"POST", "/api/v1/inventory",
         dump({{"outlet_id", "{}"}, {"product_id", us.product}, {"quantity", 1}}), &Records::outlet},
        {"POST", "/api/v1/inventory", dump({{"outlet_id", us.outlet}, {"product_id", "{}"}, {"quantity", 1}}),
         &Records::product},
        {"POST", "/api/v1/inventory/adjust",
         dump({{"outlet_id", "{}"}, {"product_id", us.product}, {"delta", 1}, {"reason", "x"}}),
         &Records::outlet},
        {"POST", "/api/v1/inventory/adjust",
         dump({{"outlet_id", us.outlet}, {"product_id", "{}"}, {"delta", 1}, {"reason", "x"}}),
         &Records::product},
        {"GET", "/api/v1/inventory/low-stock/{}", "", &Records::outlet},
        {"GET", "/api/v1/inventory/zero-stock/{}", "", &Records::outlet},
        {"GET", "/api/v1/inventory?outlet_id={}", "", &Records::outlet},

        {"GET", "/api/v1/customers/{}", "", &Records::customer},
        {"PUT", "/api/v1/customers/{}", R"({"address":"Taken"})", &Records::customer},
        {"DELETE", "/api/v1/customers/{}", "", &Records::customer},
        {"POST", "/api/v1/customers/set-default", R"({"customer_id":"{}"})", &Records::customer},

        {"GET", "/api/v1/payment-methods/organization/{}/active", "", &Records::organization},

        {"GET", "/api/v1/orders/{}", "", &Records::order},
        {"PUT", "/api/v1/orders/{}", R"({"table_number":"9"})", &Records::order},
        {"PUT", "/api/v1/orders/{}/customer", dump({{"customer_id", us.customer}}), &Records::order},
        {"PUT", o + "/customer", R"({"customer_id":"{}"})", &Records::customer},
        {"POST", "/api/v1/orders/{}/add-items",
         dump({{"order_items", OrderedJson::array({line(us.product)})}}), &Records::order},
        {"POST", o + "/add-items", dump({{"order_items", OrderedJson::array({line("{}")})}}),
         &Records::product},
        {"POST", o + "/add-items", dump({{"order_items", OrderedJson::array({line(us.product, "{}")})}}),
         &Records::variant},
        {"POST", "/api/v1/orders",
         dump({{"outlet_id", "{}"},
               {"order_type", "dine_in"},
               {"order_items", OrderedJson::array({line(us.product)})}}),
         &Records::outlet},
        {"POST", "/api/v1/orders",
         dump({{"outlet_id", us.outlet},
               {"order_type", "dine_in"},
               {"order_items", OrderedJson::array({line("{}")})}}),
         &Records::product},
        {"POST", "/api/v1/orders",
         dump({{"outlet_id", us.outlet},
               {"order_type", "dine_in"},
               {"order_items", OrderedJson::array({line(us.product, "{}")})}}),
         &Records::variant},
        {"GET", "/api/v1/orders/{}/events", "", &Records::order},
        {"GET", "/api/v1/orders?outlet_id={}", "", &Records::outlet},
        {"POST", "/api/v1/orders/void", R"({"order_id":"{}","reason":"x","type":"ALL"})", &Records::order},
        {"POST", "/api/v1/orders/void",
         dump({{"order_id", us.order},
               {"reason", "x"},
               {"type", "ITEM"},
               {"items", OrderedJson::array({{{"order_item_id", "{}"}, {"quantity", 1}}})}}),
         &Records::line},
        {"POST", "/api/v1/orders/{}/refund", R"({"reason":"x","refund_amount":1})", &Records::order},
        {"POST", o + "/refund",
         dump({{"order_items", OrderedJson::array({{{"order_item_id", "{}"}, {"refund_quantity", 1}}})}}),
         &Records::line},
        {"POST", "/api/v1/payments",
         dump({{"order_id", "{}"}, {"payment_method_id", us.method}, {"amount", 1}}), &Records::order},
        {"POST", "/api/v1/payments",
         dump({{"order_id", us.order}, {"payment_method_id", "{}"}, {"amount", 1}}), &Records::method},
        {"POST", "/api/v1/payments",
         dump({{"order_id", us.order},
               {"payment_method_id", us.method},
               {"amount", 1},
               {"payment_order_items", OrderedJson::array({{{"order_item_id", "{}"}, {"amount", 1}}})}}),
         &Records::line},
        {"POST", "/api/v1/payments/{}/refund", R"({"refund_amount":0.5,"reason":"x"})", &Records::payment},

        {"GET", "/api/v1/files/{}", "", &Records::file},
        {"PUT", "/api/v1/files/{}", R"({"is_public":false})", &Records::file},

        {"GET", "/api/v1/analytics/sales?date_from=01-01-2020&date_to=01-01-2030&outlet_id={}", "",
         &Records::outlet},
        {"GET", "/api/v1/analytics/dashboard?date_from=01-01-2020&date_to=01-01-2030&outlet_id={}", "",
         &Records::outlet},
    };
    // Replaces each `{}` in its own copy of the text. The loop ends because an id contains no
    // braces. The outer braces of a JSON body are left alone, as only the two characters side by
    // side match.
    auto fill = [](std::string text, const std::string& id) {
        for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, id);
        return text;
    };
    // Answers may repeat the id they were asked about, which would make two otherwise equal texts
    // differ. `id` must not be empty: an empty search text matches at position 0 every time and
    // the loop would never end.
    auto masked = [](std::string text, const std::string& id) {
        for (size_t at; (at = text.find(id)) != std::string::npos;) text.replace(at, id.size(), "<id>");
        return text;
    };
    for (const auto& c : cases) {
        // Applies the row's member pointer to the other tenant's records, giving for example their
        // order id for an order row.
        const std::string& theirs = them.*c.kind;
        // A new random id for each row, so it cannot name a record left by an earlier one.
        const std::string missing = Uuid::NewV4().String();
        // Names the row in a failure message, since all rows share the same two expectations.
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
        // Both requests carry the same admin's credentials and differ only in the id. The table
        // includes updates, voids, refunds and deletes, so a route that let this one through would
        // really change the other tenant's data.
        auto foreign =
            client_->Request(c.method, fill(c.path, theirs), fill(c.body, theirs), tenant_->admin.Auth());
        auto absent =
            client_->Request(c.method, fill(c.path, missing), fill(c.body, missing), tenant_->admin.Auth());
        EXPECT_EQ(foreign.status, absent.status);
        // Each body is masked with its own id, so "<their id> not found" and "<random id> not
        // found" both become "<id> not found" and compare equal.
        EXPECT_EQ(masked(foreign.body, theirs), masked(absent.body, missing));
    }

    // Nothing of theirs was touched.
    EXPECT_EQ(Text("SELECT concat_ws(' ', is_active, role) FROM users WHERE id = $1", {db::P(them.user)}),
              "t admin");
    // The values come back joined by spaces: status `pending`, table number still NULL although an
    // update sent "9", and not void although a full void was tried.
    EXPECT_EQ(OrderRow(Uuid::ParseOrNil(them.order), "status, table_number IS NULL, is_void"), "pending t f");
    EXPECT_EQ(Text("SELECT count(*)::text FROM customers WHERE id = $1", {db::P(them.customer)}), "1");
}

// The resources mounted with handler::MountCrud, one line each: the collection, a valid create body
// and an update body. Each organization makes one through the API; reading, updating and deleting
// the other's by id is answered exactly as for an id that does not exist, and leaves it as it was.
TEST_F(ScopingTest, CrudResourcesAnswerAnotherOrganizationsRecordsAsMissingOnes) {
    // Plain C strings, so that `change` can sit beside literals in the list of methods below.
    // Covering another resource takes one more entry in the array.
    struct Resource {
        const char* path;
        const char* body;
        const char* change;
    };
    // The create body names a fixed organization, yet the other tenant's admin must be able to
    // create the record and then read it back.
    const Resource resources[] = {
        {"/api/v1/payment-methods",
         R"({"organization_id":"00000000-0000-4000-8000-000000000000","name":"Scoped","type":"cash"})",
         R"({"processor":"till"})"},
    };
    auto masked = [](std::string text, const std::string& id) {
        for (size_t at; (at = text.find(id)) != std::string::npos;) text.replace(at, id.size(), "<id>");
        return text;
    };
    for (const auto& r : resources) {
        SCOPED_TRACE(r.path);
        const std::string path = r.path;
        // Created by the other organization's admin; from here on our admin is the one trying to
        // reach it.
        auto made = client_->Post(path, r.body, other_->admin.Auth());
        ASSERT_LT(made.status, 300) << made.body;
        const std::string theirs = Json::parse(made.body)["data"].value("id", "");  // 200 or 201
        // The owner's view before any attempt. Its 200 proves the record exists, without which the
        // comparisons would merely set one missing id against another.
        const auto before = client_->Get(path + "/" + theirs, other_->admin.Auth());
        ASSERT_EQ(before.status, 200) << before.body;
        // The first element is spelled `std::pair` to settle the list's type, which the bare
        // braces after it convert to. DELETE comes last, so reading and updating are tried while
        // the record is certainly there.
        for (auto [method, body] : {std::pair{"GET", ""}, {"PUT", r.change}, {"DELETE", ""}}) {
            SCOPED_TRACE(method);
            const std::string missing = Uuid::NewV4().String();
            auto foreign = client_->Request(method, path + "/" + theirs, body, tenant_->admin.Auth());
            auto absent = client_->Request(method, path + "/" + missing, body, tenant_->admin.Auth());
            // Equal answers alone would also hold if both requests succeeded, so this test demands
            // a refusal as well.
            EXPECT_GE(foreign.status, 400);
            EXPECT_EQ(foreign.status, absent.status);
            EXPECT_EQ(masked(foreign.body, theirs), masked(absent.body, missing));
        }
        // The owner reads the record once more after all three attempts. Comparing the whole body
        // catches a change to any field the route returns, as well as a deletion.
        EXPECT_EQ(client_->Get(path + "/" + theirs, other_->admin.Auth()).body, before.body);
    }
}
