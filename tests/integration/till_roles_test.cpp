// `auth.till-roles` over HTTP: by default only admins and managers use the till's routes; a shop
// that lists cashiers lets them sell (orders, lines, customer, payments, receipts and the reads a
// till needs) while voids, refunds, reports, catalog, stock and staff stay closed to them.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/catalog_fixtures.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Everything one test needs, owned together: the users and ids are valid only against this
// server's database.
struct Shop {
    std::unique_ptr<TestServer> server;
    SeededTenant tenant;
    SeededUser manager, cashier, waiter;
    Uuid category, product, customer, method;
    std::string order;  // pending, with a large balance left to pay
};

// Returns void because gtest's ASSERT macros need it. A failure ends only this helper, and
// OpenShop carries on with its next step.
void Exec(TestServer& server, const std::string& sql, const db::Params& params) {
    auto r = server.Pool().ExecWrite(sql, params);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
}

// Builds a server and one shop with a user for each role under test. With no value the configured
// till roles stay as they are, which lets a test observe the default; a list replaces them
// entirely.
std::unique_ptr<Shop> OpenShop(std::optional<std::vector<std::string>> till_roles) {
    auto shop = std::make_unique<Shop>();
    shop->server =
        std::make_unique<TestServer>(std::function<void(http::Engine&)>{}, "error", [&](config::Config& c) {
            if (till_roles) c.auth_rules.TillRoles = *till_roles;
        });
    auto& s = *shop->server;
    auto& t = shop->tenant = SeedTenant(s);
    shop->manager = SeedUser(s, t.organization_id, "manager");
    shop->cashier = SeedUser(s, t.organization_id, "cashier");
    shop->waiter = SeedUser(s, t.organization_id, "waiter");
    // The ids are chosen here, so the inserts can refer to each other and the tests can build
    // paths without reading anything back.
    shop->category = Uuid::NewV4();
    shop->product = Uuid::NewV4();
    shop->customer = Uuid::NewV4();
    shop->method = Uuid::NewV4();
    const auto org = db::P(t.organization_id);
    Exec(s, "INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, 'Drinks')",
         {db::P(shop->category), org});
    // At 100.00 each, the 50 ordered below come to 5000.00 before any adjustments. The payments of
    // 0.01 that TillCalls makes cannot settle that, so the order stays open for the calls that
    // follow.
    Exec(s,
         "INSERT INTO products (id, organization_id, category_id, name, price, cost) "
         "VALUES ($1, $2, $3, 'Tea', 100.00, 1.00)",
         {db::P(shop->product), org, db::P(shop->category)});
    Exec(s, "INSERT INTO customers (id, organization_id, name) VALUES ($1, $2, 'Ann Lee')",
         {db::P(shop->customer), org});
    Exec(s, "INSERT INTO payment_methods (id, organization_id, name, type) VALUES ($1, $2, 'Cash', 'cash')",
         {db::P(shop->method), org});
    // The default customer is set by the admin because that route is not one of the till's.
    // TillCalls later reads it through /customers/default.
    auto client = s.Client();
    EXPECT_EQ(client
                  ->Post("/api/v1/customers/set-default",
                         json::Dump(OrderedJson{{"customer_id", shop->customer.String()}}), t.admin.Auth())
                  .status,
              200);
    // Opened by someone the till admits.
    const bool admins = !till_roles || std::ranges::find(*till_roles, "admin") != till_roles->end();
    auto opened = catalog::Data(
        client->Post("/api/v1/orders",
                     json::Dump(OrderedJson{
                         {"outlet_id", t.outlet_id.String()},
                         {"order_type", "takeout"},
                         {"order_items", {{{"product_id", shop->product.String()}, {"quantity", 50}}}}}),
                     admins ? t.admin.Auth() : shop->cashier.Auth()));
    // If the order could not be opened, the id stays empty. The tests assert on that first,
    // because the paths built from it would otherwise point at other routes.
    if (opened.is_object()) shop->order = opened["id"];
    return shop;
}

struct Call {
    const char* method;
    std::string path;
    // A null body means that the request is sent without one.
    OrderedJson body;
};

// The till's routes, each a request that succeeds for a role that may use it.
std::vector<Call> TillCalls(const Shop& s) {
    // Several calls act on the shared order, and they are sent more than once when two roles are
    // admitted. Each must therefore still succeed when repeated: lines are added, the same
    // customer is set again, and a tiny payment is made.
    const std::string o = "/api/v1/orders/" + s.order;
    // The same single line serves for a new order and for adding to the existing one.
    const OrderedJson line = {{"order_items", {{{"product_id", s.product.String()}, {"quantity", 1}}}}};
    return {
        {"POST",
         "/api/v1/orders",
         {{"outlet_id", s.tenant.outlet_id.String()},
          {"order_type", "takeout"},
          {"order_items", line["order_items"]}}},
        {"POST", o + "/add-items", line},
        {"PUT", o + "/customer", {{"customer_id", s.customer.String()}}},
        {"GET", "/api/v1/orders", nullptr},
        {"GET", o, nullptr},
        {"POST",
         "/api/v1/payments",
         {{"order_id", s.order}, {"payment_method_id", s.method.String()}, {"amount", 0.01}}},
        {"GET", o + "/receipt", nullptr},
        {"GET", o + "/receipt?format=escpos", nullptr},
        {"GET", "/api/v1/outlets/list", nullptr},
        {"GET", "/api/v1/outlets/" + s.tenant.outlet_id.String(), nullptr},
        {"GET", "/api/v1/categories", nullptr},
        {"GET", "/api/v1/categories/" + s.category.String(), nullptr},
        {"GET", "/api/v1/products?search=Tea", nullptr},
        {"GET", "/api/v1/products/" + s.product.String(), nullptr},
        {"GET", "/api/v1/products/" + s.product.String() + "/variants", nullptr},
        {"GET", "/api/v1/customers", nullptr},
        {"GET", "/api/v1/customers/default", nullptr},
        {"GET", "/api/v1/customers/" + s.customer.String(), nullptr},
        {"GET", "/api/v1/payment-methods", nullptr},
        {"GET", "/api/v1/payment-methods/" + s.method.String(), nullptr},
        {"GET", "/api/v1/payment-methods/organization/" + s.tenant.organization_id.String() + "/active",
         nullptr},
    };
}

// Routes that stay with admins and managers whatever the shop lists.
std::vector<Call> ManagerCalls(const Shop& s) {
    // The tests send these only as roles that must be refused. The bodies therefore never take
    // effect, and the order stays usable for later calls. The refund path names a random payment,
    // so a 403 there shows that the role is checked before the payment is looked up.
    const std::string o = "/api/v1/orders/" + s.order;
    return {
        {"POST", "/api/v1/orders/void", {{"order_id", s.order}, {"type", "ALL"}, {"reason", "x"}}},
        {"POST", o + "/refund", {{"refund_amount", 1}}},
        {"PUT", o, {{"table_number", "9"}}},
        {"GET", o + "/events", nullptr},
        {"POST", "/api/v1/payments/" + Uuid::NewV4().String() + "/refund", {{"refund_amount", 1}}},
        {"GET", "/api/v1/analytics/dashboard", nullptr},
        {"POST", "/api/v1/categories", {{"name", "Food"}}},
        {"PUT", "/api/v1/products/" + s.product.String(), {{"price", 1}}},
        {"POST", "/api/v1/products/" + s.product.String() + "/variants", {{"name", "Large"}}},
        {"GET", "/api/v1/inventory", nullptr},
        {"POST",
         "/api/v1/inventory/adjust",
         {{"product_id", s.product.String()}, {"outlet_id", s.tenant.outlet_id.String()}, {"delta", 1}}},
        {"GET", "/api/v1/users", nullptr},
        {"POST", "/api/v1/customers", {{"name", "Bob"}}},
        {"POST", "/api/v1/customers/set-default", {{"customer_id", s.customer.String()}}},
        {"PUT", "/api/v1/outlets/" + s.tenant.outlet_id.String(), {{"name", "Renamed"}}},
        {"GET", "/api/v1/outlets/printer-setting/" + s.tenant.outlet_id.String(), nullptr},
        {"POST", "/api/v1/payment-methods", {{"name", "Card"}, {"type", "card"}}},
    };
}

// Returns only the status, as the role tests compare nothing else. A null body becomes an empty
// string; dumping it would send the text "null".
long Send(TestServer& server, const Call& call, const SeededUser& user) {
    auto client = server.Client();
    return client
        ->Request(call.method, call.path, call.body.is_null() ? std::string() : json::Dump(call.body),
                  user.Auth())
        .status;
}

}  // namespace

TEST(TillRolesTest, TheDefaultKeepsTheTillToAdminsAndManagers) {
    if (!HaveDatabase()) GTEST_SKIP() << kSkipMarker << "needs scripts/test";
    // No list is passed, so the roles asserted below come from the server's own default and not
    // from the test.
    auto shop = OpenShop(std::nullopt);
    ASSERT_FALSE(shop->order.empty());
    EXPECT_EQ(shop->server->Config().auth_rules.TillRoles, (std::vector<std::string>{"admin", "manager"}));
    // The manager goes first and must get 200, which shows that the request itself is valid. The
    // 403 for the cashier and the waiter can then only be due to their role.
    for (const auto& call : TillCalls(*shop)) {
        EXPECT_EQ(Send(*shop->server, call, shop->manager), 200) << call.method << " " << call.path;
        EXPECT_EQ(Send(*shop->server, call, shop->cashier), 403) << call.method << " " << call.path;
        EXPECT_EQ(Send(*shop->server, call, shop->waiter), 403) << call.method << " " << call.path;
    }
    // The cashier must be refused here in both tests: listing the role for the till does not widen
    // these routes.
    for (const auto& call : ManagerCalls(*shop))
        EXPECT_EQ(Send(*shop->server, call, shop->cashier), 403) << call.method << " " << call.path;
}

TEST(TillRolesTest, AShopThatListsCashiersLetsThemSellAndNothingMore) {
    if (!HaveDatabase()) GTEST_SKIP() << kSkipMarker << "needs scripts/test";
    // The list replaces the default, so admin and manager have to be named again to keep their
    // access.
    auto shop = OpenShop(std::vector<std::string>{"admin", "manager", "cashier"});
    ASSERT_FALSE(shop->order.empty());
    // Both admitted roles send each call, so the shared order gains a line from each and is paid
    // 0.01 twice: 0.02 against an order that started at 50 items of 100.00.
    for (const auto& call : TillCalls(*shop)) {
        EXPECT_EQ(Send(*shop->server, call, shop->cashier), 200) << call.method << " " << call.path;
        EXPECT_EQ(Send(*shop->server, call, shop->manager), 200) << call.method << " " << call.path;
        // The waiter is not listed and stays out, so adding one role does not admit the others.
        EXPECT_EQ(Send(*shop->server, call, shop->waiter), 403) << call.method << " " << call.path;
    }
    for (const auto& call : ManagerCalls(*shop)) {
        EXPECT_EQ(Send(*shop->server, call, shop->cashier), 403) << call.method << " " << call.path;
        EXPECT_EQ(Send(*shop->server, call, shop->waiter), 403) << call.method << " " << call.path;
    }
    // The cashier's sale is an order like any other: it reads back for the manager.
    auto client = shop->server->Client();
    // The id read back must be the one OpenShop stored, fetched with the cashier's own token.
    auto mine = catalog::Data(client->Get("/api/v1/orders/" + shop->order, shop->cashier.Auth()));
    ASSERT_TRUE(mine.is_object());
    EXPECT_EQ(mine["id"], shop->order);

    // A shop that lists only cashiers takes the till from its managers.
    auto strict = OpenShop(std::vector<std::string>{"cashier"});
    ASSERT_FALSE(strict->order.empty());
    const auto calls = TillCalls(*strict);
    // Index 3 is the plain GET of the order list, after create, add-items and customer. Inserting
    // a call ahead of it in TillCalls would change what is checked here.
    EXPECT_EQ(Send(*strict->server, calls[3], strict->cashier), 200);
    EXPECT_EQ(Send(*strict->server, calls[3], strict->manager), 403);
}
