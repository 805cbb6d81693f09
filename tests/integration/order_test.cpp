// Orders through HTTP against the real database: opening orders and adding lines, numbering,
// reading, listing, updating, naming the customer, tenancy and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <set>
#include <thread>

#include "repository/order_item_repository.hpp"
#include "repository/order_repository.hpp"
#include "repository/payment_repository.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using catalog::Data;
using catalog::ExpectError;

namespace {

// "YYYYMM" of the server's local clock, as order numbers carry it.
std::string ThisMonth() {
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets: tm_year 125 with tm_mon 2
    // gives "202503". The expected numbers below match only while this process and the server use
    // the same time zone.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04d}{:02d}", local.tm_year + 1900, local.tm_mon + 1);
}

// Fixture whose static helpers put catalog rows, outlets and counters straight into the database,
// while the HTTP helpers call the API as a tenant's admin. tenant_ is the default caller and
// other_ serves as the second organization for the tenancy checks. Both are shared by the tests of
// the suite, so a test that counts or sums must work on an outlet, order or tenant it made itself.
class OrderTest : public TenantSuite<OrderTest> {
protected:
    // One row through SQL; fails the test when the statement fails.
    static db::Rows Sql(const std::string& sql, const db::Params& params = {}) {
        // Reads go through ExecWrite as well, so a helper can run a SELECT, an INSERT or an UPDATE
        // alike. EXPECT is used because ASSERT cannot appear in a function that returns a value;
        // after a failure the caller gets empty rows and the test goes on, already marked as
        // failed.
        auto r = server_->Pool().ExecWrite(sql, params);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message()) << "\n" << sql;
        return r ? std::move(*r) : db::Rows{};
    }
    // Returns the first column of the first row, or an empty string when there is no row. Callers
    // that want several columns join them with concat_ws, which skips NULLs, so a NULL column
    // shortens the text instead of leaving a gap.
    static std::string Text(const std::string& sql, const db::Params& params = {}) {
        auto rows = Sql(sql, params);
        return rows.Size() ? rows[0].String(0) : std::string();
    }

    // Catalog rows made directly, with exact prices.
    static Uuid Product(const SeededTenant& t, const std::string& price, const std::string& cost = "0",
                        const std::string& name = "Product") {
        // Each product gets a category of its own with the UUID in its name, so repeated calls for
        // one organization never reuse a category name. Prices are passed as decimal text, which
        // keeps a value such as 1.15 from going through a double on its way to the column.
        Uuid category = Uuid::NewV4(), id = Uuid::NewV4();
        Sql("INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, $3)",
            {db::P(category), db::P(t.organization_id), db::P("Cat " + category.String())});
        Sql("INSERT INTO products (id, organization_id, category_id, name, price, cost) VALUES "
            "($1,$2,$3,$4,$5,$6)",
            {db::P(id), db::P(t.organization_id), db::P(category), db::P(name), db::P(price), db::P(cost)});
        return id;
    }
    // The modifier is added to the product's price and may be negative: a product at 3.00 with
    // "0.50" sells at 3.50. A cost of "0" leaves the product's cost in force, while a positive one
    // replaces it.
    static Uuid Variant(const Uuid& product, const std::string& modifier, const std::string& cost,
                        const std::string& name = "Large") {
        Uuid id = Uuid::NewV4();
        Sql("INSERT INTO product_variants (id, product_id, name, price_modifier, cost) VALUES "
            "($1,$2,$3,$4,$5)",
            {db::P(id), db::P(product), db::P(name), db::P(modifier), db::P(cost)});
        return id;
    }
    // The rate is a fraction, so "0.1" is 10 %. No row is made in order_sequences here; the first
    // order at such an outlet has to create its counter. Use NewTill when the test wants a number
    // range of its own.
    static Uuid Outlet(const SeededTenant& t, const std::string& tax_rate = "0.1") {
        Uuid id = Uuid::NewV4();
        Sql("INSERT INTO outlets (id, organization_id, name, tax_rate) VALUES ($1, $2, 'Till', $3)",
            {db::P(id), db::P(t.organization_id), db::P(tax_rate)});
        return id;
    }
    // An outlet whose counter for this month starts at a thousand of its own. Order numbers carry
    // no outlet but must be unique across all orders, so outlets that start at 1 would collide.
    struct Till {
        Uuid id;
        int64_t base;
        // The expected number of the n-th order at this till, counted from 1. With base 3000 in
        // March 2025, Number(2) is "ORD/202503/003002". The month is read from the clock at the
        // moment of the call.
        std::string Number(int64_t n) const { return fmt::format("ORD/{}/{:06d}", ThisMonth(), base + n); }
    };
    static Till NewTill(const SeededTenant& t, const std::string& tax_rate = "0.1") {
        // A function-local static, so the count runs on across the tests of one process. It is
        // raised before use: the first till has base 1000 and hands out 1001 to 2000, the second
        // starts at 2001. Numbers up to 1000 stay free for outlets without a preset counter, and a
        // till has room for 1000 orders before it reaches the next range.
        static std::atomic<int64_t> thousands{0};
        Till till{Outlet(t, tax_rate), 1000 * ++thousands};
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // sequence_number holds the last number given out, not the next one, so the first order
        // here gets base + 1. Year and month must come from the local clock, as in ThisMonth, or
        // the server would not find this row and would start a new counter at 1.
        Sql("INSERT INTO order_sequences (organization_id, outlet_id, year, month, sequence_number) "
            "VALUES ($1, $2, $3, $4, $5)",
            {db::P(t.organization_id), db::P(till.id), db::P(local.tm_year + 1900), db::P(local.tm_mon + 1),
             db::P(till.base)});
        return till;
    }
    static OrderedJson Line(const Uuid& product, int quantity, std::optional<Uuid> variant = std::nullopt) {
        OrderedJson line = {{"product_id", product.String()}, {"quantity", quantity}};
        // The key is left out altogether when there is no variant, so plain lines test the absent
        // field and not an explicit null.
        if (variant) line["product_variant_id"] = variant->String();
        return line;
    }
    static OrderedJson Body(const Uuid& outlet, OrderedJson lines) {
        return {{"outlet_id", outlet.String()}, {"order_type", "dine_in"}, {"order_items", std::move(lines)}};
    }

    // The path is appended to the orders collection: "" addresses the collection itself and "/" +
    // id one order. The tenant decides only whose admin signs the request; ids in the body may
    // belong to someone else, which the tenancy cases use.
    HttpResponse Post(const std::string& path, const OrderedJson& body, const SeededTenant& t = *tenant_) {
        return client_->Post("/api/v1/orders" + path, json::Dump(body), t.admin.Auth());
    }
    HttpResponse Put(const std::string& path, const OrderedJson& body, const SeededTenant& t = *tenant_) {
        return client_->Put("/api/v1/orders" + path, json::Dump(body), t.admin.Auth());
    }
    HttpResponse Get(const std::string& path, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/orders" + path, t.admin.Auth());
    }
    // Returns the "data" part of the answer. When creation fails there is no order to read, so
    // callers that go on to use several fields first check is_object().
    Json Create(const OrderedJson& body, const SeededTenant& t = *tenant_) { return Data(Post("", body, t)); }
    // A pending order of one line of a product at `price` in the tenant's outlet.
    std::string SimpleOrder(const std::string& price = "10.00", const SeededTenant& t = *tenant_) {
        // A new till per call keeps these orders out of other tests' number ranges. Its rate is
        // 0.1, so the default price gives subtotal 10.00, tax 1.00 and total 11.00, figures that
        // later tests rely on. The result is the order's id, or an empty string if creation
        // failed.
        auto d = Create(Body(NewTill(t).id, {Line(Product(t, price), 1)}), t);
        return d.is_object() ? d["id"].get<std::string>() : std::string();
    }
};

}  // namespace

// The sums to expect: 2 x 5.00 for coffee plus 1 x (3.00 + 0.50) for the large tea is 13.50; a
// tenth of that is 1.35 tax, giving 14.85. The cost is 2 x 2.00 + 1 x 1.00 = 5.00.
TEST_F(OrderTest, CreatePricesTheLinesFromTheCatalogAndTaxesThemExactly) {
    auto till = NewTill(*tenant_);
    auto outlet = till.id;
    auto coffee = Product(*tenant_, "5.00", "2.00", "Coffee");
    auto tea = Product(*tenant_, "3.00", "1.00", "Tea");
    auto large = Variant(tea, "0.50", "0", "Large");  // no cost of its own: the product's stands
    // A real user of the same organization, sent as user_id below. The order must still carry the
    // authenticated admin, so the field cannot be used to book an order under a colleague.
    auto someone =
        SeedUser(*server_, tenant_->organization_id, "manager", "password123", std::nullopt, false);

    OrderedJson body = Body(outlet, {Line(coffee, 2), Line(tea, 1, large)});
    body["order_items"][0]["unit_price"] = 1.00;  // never used
    body["order_items"][1]["modifiers"] = {{{"name", "Oat milk"}}};
    body["order_items"][1]["notes"] = "hot";
    body["user_id"] = someone.id.String();
    body["table_number"] = "T7";
    body["order_type"] = "drive_thru";  // outside the known types, stored as sent
    body["notes"] = "not kept";
    body["customer_name"] = "Ann";
    auto d = Create(body);
    ASSERT_TRUE(d.is_object());

    EXPECT_EQ(d["order_number"], till.Number(1));
    EXPECT_EQ(d["outlet_id"], outlet.String());
    EXPECT_EQ(d["user_id"], tenant_->admin.id.String());
    EXPECT_EQ(d["table_number"], "T7");
    EXPECT_EQ(d["order_type"], "drive_thru");
    EXPECT_EQ(d["status"], "pending");
    EXPECT_EQ(d["subtotal"], 13.5);
    EXPECT_EQ(d["tax_amount"], 1.35);
    EXPECT_EQ(d["total_amount"], 14.85);
    EXPECT_EQ(d["discount_amount"], 0);
    // Order notes are accepted in the request but dropped, and the answer shows them as null. The
    // customer name has no field of its own in the answer: it comes back inside metadata.
    EXPECT_TRUE(d["notes"].is_null());
    EXPECT_EQ(d["metadata"], (Json{{"customer_name", "Ann"}}));
    // Fields that exist on the stored order but must not reach the client. Cost, payment status
    // and the void flag are read through SQL further down, so they are hidden, not missing.
    for (const char* internal : {"organization_id", "customer_id", "total_cost", "payment_status", "is_void",
                                 "refund_amount", "payments"})
        EXPECT_FALSE(d.contains(internal)) << internal;
    // Two decimals on the wire, with no binary residue.
    auto raw = Post("", Body(outlet, {Line(coffee, 2), Line(tea, 1, large)})).body;
    // Checked on the raw text because parsing hides the difference: 1.35 and 1.3500000000000001
    // read back as the same double. The trailing comma pins the end of the number, so extra digits
    // would fail the search.
    EXPECT_NE(raw.find("\"tax_amount\":1.35,"), std::string::npos) << raw;

    ASSERT_EQ(d["order_items"].size(), 2u);
    const auto& a = d["order_items"][0];
    const auto& b = d["order_items"][1];
    EXPECT_EQ(a["product_id"], coffee.String());
    EXPECT_EQ(a["product_name"], "Coffee");
    // Absent values take different shapes on the wire. Without a variant the id is present as null
    // but the name is left out; missing modifiers become an empty array, and missing line notes
    // drop the key. Clients may depend on each of these.
    EXPECT_TRUE(a["product_variant_id"].is_null());
    EXPECT_FALSE(a.contains("product_variant_name"));
    EXPECT_EQ(a["unit_price"], 5);
    EXPECT_EQ(a["total_price"], 10);
    EXPECT_EQ(a["modifiers"], Json::array());
    EXPECT_FALSE(a.contains("notes"));
    EXPECT_FALSE(a.contains("metadata"));
    EXPECT_FALSE(a.contains("unit_cost"));
    EXPECT_EQ(a["status"], "pending");
    EXPECT_EQ(a["order_id"], d["id"]);
    EXPECT_EQ(b["product_name"], "Tea");
    EXPECT_EQ(b["product_variant_id"], large.String());
    EXPECT_EQ(b["product_variant_name"], "Large");
    EXPECT_EQ(b["unit_price"], 3.5);
    EXPECT_EQ(b["total_price"], 3.5);
    EXPECT_EQ(b["modifiers"], (Json::array({{{"name", "Oat milk"}}})));
    EXPECT_EQ(b["notes"], "hot");

    // What was answered is what is stored.
    auto id = d["id"].get<std::string>();
    // Comparing the whole JSON value covers fields that are not checked one by one above, and
    // shows that the answer to a create has the same shape as a later read.
    EXPECT_EQ(Data(Get("/" + id)), d);
    // concat_ws prints booleans as t or f and skips NULLs. That is why customer_id is tested with
    // IS NULL: the bare column would vanish from the text and an unexpected value would be harder
    // to tell apart.
    EXPECT_EQ(
        Text("SELECT concat_ws(' ', subtotal, tax_amount, total_amount, total_cost, payment_status, is_void, "
             "customer_id IS NULL) FROM orders WHERE id = $1",
             {db::P(id)}),
        "13.50 1.35 14.85 5.00 pending f t");
    // Coffee stores 2.00 a unit and 4.00 for two. The tea line stores the product's 1.00, because
    // its variant has cost 0. Sorting by created_at relies on the lines being stored in the order
    // they were sent.
    EXPECT_EQ(Text("SELECT string_agg(concat_ws(' ', unit_cost, total_cost), ',' ORDER BY created_at) "
                   "FROM order_items WHERE order_id = $1",
                   {db::P(id)}),
              "2.00 4.00,1.00 1.00");
}

TEST_F(OrderTest, AmountsFollowTheCatalogAndTheOutletRate) {
    auto taxless = NewTill(*tenant_, "0").id;
    auto taxed = NewTill(*tenant_).id;
    auto juice = Product(*tenant_, "1.15", "0.40");
    // Sells at 1.15 - 0.15 = 1.00, so two of them make a subtotal of 2.00, while their cost is 2 x
    // 2.25 = 4.50 and not 2 x 0.40.
    auto costly = Variant(juice, "-0.15", "2.25");  // its own cost replaces the product's
    // Expected figures per case. Three juices without tax are 3 x 1.15 = 3.45 at a cost of 3 x
    // 0.40 = 1.20. One juice at 10 % has 0.115 tax, rounded to 0.12, and a total of 1.27. Cost is
    // text because it is read from SQL, never from the answer.
    struct Case {
        std::string name;
        Uuid outlet;
        OrderedJson lines;
        double subtotal, tax, total;
        std::string cost;
    } cases[] = {
        {"no tax", taxless, {Line(juice, 3)}, 3.45, 0, 3.45, "1.20"},
        // 1.15 x 0.1 is 0.115, half a cent up; a binary product would round it down
        {"half a cent", taxed, {Line(juice, 1)}, 1.15, 0.12, 1.27, "0.40"},
        {"variant cost", taxless, {Line(juice, 2, costly)}, 2, 0, 2, "4.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Create(Body(c.outlet, c.lines));
        ASSERT_TRUE(d.is_object());
        EXPECT_EQ(d["subtotal"], c.subtotal);
        EXPECT_EQ(d["tax_amount"], c.tax);
        EXPECT_EQ(d["total_amount"], c.total);
        // These bodies carry no customer name, and then the metadata key is missing altogether
        // instead of being an empty object.
        EXPECT_FALSE(d.contains("metadata"));
        EXPECT_EQ(
            Text("SELECT total_cost::text FROM orders WHERE id = $1", {db::P(d["id"].get<std::string>())}),
            c.cost);
    }
}

// Refusals answer with status 500 here, bad input included; what tells them apart is the code and
// the cause. A client that looks only at the status cannot separate a typing error from a missing
// product.
TEST_F(OrderTest, RequestChecksAndRefusalsAnswerWithTheirCauses) {
    auto mine = Product(*tenant_, "2.00");
    auto sibling = Product(*tenant_, "2.00");
    // Three ways for a variant to be wrong are covered: unknown, of another product in the same
    // organization, and of another organization. Only the second gets a message of its own; the
    // last reads exactly like an unknown id, so it does not reveal that the row exists.
    auto sibling_variant = Variant(sibling, "1.00", "0");
    auto theirs = Product(*other_, "2.00");
    auto their_variant = Variant(theirs, "1.00", "0");
    const auto outlet = tenant_->outlet_id;
    // Starts from a valid line and overwrites or adds the given keys, so each case built with it
    // has a single fault and the cause can be attributed to that field.
    auto line = [&](OrderedJson extra) {
        OrderedJson l = Line(mine, 1);
        for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
        return l;
    };
    // Marks refusals that come from looking rows up. Checks on the request itself start with
    // "validation error:" instead and have no such prefix. Their messages count items from 1, so a
    // fault in the second line names item 2.
    const std::string create = "failed to create order: ";
    struct Case {
        OrderedJson body;
        std::string code, cause;
    } cases[] = {
        {{{"order_type", "dine_in"}, {"order_items", {Line(mine, 1)}}},
         "internal_error",
         "validation error: outlet ID is required"},
        {Body(outlet, OrderedJson::array()), "internal_error",
         "validation error: order must have at least one item"},
        {Body(outlet, {Line(mine, 1), {{"quantity", 1}}}), "internal_error",
         "validation error: product ID is required for item 2"},
        {Body(outlet, {Line(mine, 0)}), "internal_error",
         "validation error: quantity must be greater than zero for item 1"},
        {Body(outlet, {line({{"unit_price", -0.01}})}), "internal_error",
         "validation error: unit price cannot be negative for item 1"},
        {Body(outlet, {Line(Uuid::NewV4(), 1)}), "internal_error",
         create + "product not found: record not found"},
        {Body(outlet, {Line(theirs, 1)}), "internal_error", create + "product not found: record not found"},
        {Body(outlet, {Line(mine, 1, Uuid::NewV4())}), "internal_error",
         create + "product variant not found: record not found"},
        {Body(outlet, {Line(mine, 1, sibling_variant)}), "internal_error",
         create + "product variant does not belong to the specified product"},
        {Body(outlet, {Line(theirs, 1, their_variant)}), "internal_error",
         create + "product not found: record not found"},
        {Body(outlet, {Line(mine, 1, their_variant)}), "internal_error",
         create + "product variant not found: record not found"},
        {Body(Uuid::NewV4(), {Line(mine, 1)}), "internal_error",
         create + "outlet not found: record not found"},
        {Body(other_->outlet_id, {Line(mine, 1)}), "internal_error",
         create + "outlet not found: record not found"},
        {Body(outlet, {line({{"quantity", "two"}})}), "invalid_request",
         "json: cannot unmarshal string into Go struct field CreateOrderRequest.order_items.quantity of type "
         "int"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json::Dump(c.body));
        ExpectError(Post("", c.body), 500, c.code, "OrderHandler::CreateOrder", c.cause);
    }
    // Sent through the client directly, since Post would dump a JSON value and could not produce
    // an empty body.
    ExpectError(client_->Post("/api/v1/orders", "", tenant_->admin.Auth()), 500, "invalid_request",
                "OrderHandler::CreateOrder", "EOF");
}

// The text limits are met while the body is decoded, which is why the code is invalid_request. The
// refusal must come before a number is drawn, or the outlet's sequence would have a gap.
TEST_F(OrderTest, ValuesBeyondTheirColumnsLeaveNoOrderAndSpendNoNumber) {
    auto till = NewTill(*tenant_);
    auto outlet = till.id;
    auto product = Product(*tenant_, "1.00");
    OrderedJson body = Body(outlet, {Line(product, 1), Line(product, 1)});
    // One character over the limit of 500, and on the second line, so that a valid first line
    // stands before the bad one. If anything were written line by line, it would show in the count
    // below.
    body["order_items"][1]["notes"] = std::string(501, 'n');
    ExpectError(
        Post("", body), 500, "invalid_request", "OrderHandler::CreateOrder",
        "json: cannot unmarshal string into Go struct field CreateOrderRequest.order_items.notes of type "
        "string: at most 500 characters");
    body = Body(outlet, {Line(product, 1)});
    body["table_number"] = std::string(21, 't');
    ExpectError(Post("", body), 500, "invalid_request", "OrderHandler::CreateOrder",
                "json: cannot unmarshal string into Go struct field CreateOrderRequest.table_number of type "
                "string: at most 20 characters");
    // The till was made for this test, so its order count is exact. The create that follows must
    // then get the till's first number, which proves that neither refusal moved the counter.
    EXPECT_EQ(Text("SELECT count(*) FROM orders WHERE outlet_id = $1", {db::P(outlet)}), "0");
    EXPECT_EQ(Create(Body(outlet, {Line(product, 1)}))["order_number"], till.Number(1));
}

TEST_F(OrderTest, NumbersCountPerOutletAndMonth) {
    auto product = Product(*tenant_, "1.00");
    // Works for outlets of tenant_ only, because the product belongs to it. The order for the
    // other organization further down therefore needs its own product and caller.
    auto number = [&](const Uuid& outlet) {
        return Create(Body(outlet, {Line(product, 1)}))["order_number"].get<std::string>();
    };
    // The only outlet of the suite whose counter is not preset: its first order of the month
    // creates the counter and is number 1.
    auto fresh = Outlet(*tenant_);
    EXPECT_EQ(number(fresh), "ORD/" + ThisMonth() + "/000001");
    EXPECT_EQ(number(fresh), "ORD/" + ThisMonth() + "/000002");
    // Another outlet's, and another organization's, first order of the month is number 1 too, and stored.
    auto neighbour = Outlet(*tenant_);
    EXPECT_EQ(number(neighbour), "ORD/" + ThisMonth() + "/000001");
    auto theirs = Outlet(*other_);
    EXPECT_EQ(Create(Body(theirs, {Line(Product(*other_, "1.00"), 1)}), *other_)["order_number"],
              "ORD/" + ThisMonth() + "/000001");

    auto first = NewTill(*tenant_), second = NewTill(*tenant_);
    // Last month's counter of the same outlet is far ahead and plays no part.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // In January the previous month is December of the year before, hence tm_year + 1899 and month
    // 12. In other months the zero-based tm_mon already equals the previous month's number: in
    // March it is 2, which is February.
    int last_year = local.tm_mon == 0 ? local.tm_year + 1899 : local.tm_year + 1900;
    int last_month = local.tm_mon == 0 ? 12 : local.tm_mon;
    Sql("INSERT INTO order_sequences (organization_id, outlet_id, year, month, sequence_number) "
        "VALUES ($1, $2, $3, $4, 500)",
        {db::P(tenant_->organization_id), db::P(first.id), db::P(last_year), db::P(last_month)});
    EXPECT_EQ(number(first.id), first.Number(1));
    EXPECT_EQ(number(second.id), second.Number(1));
    EXPECT_EQ(number(first.id), first.Number(2));
    // The first till now has two counter rows, and the month condition picks the current one.
    // After two orders it stands at base + 2, so adding 40 makes the next number base + 43. This
    // shows that the counter row is the source, not a count of the orders.
    Sql("UPDATE order_sequences SET sequence_number = sequence_number + 40 WHERE outlet_id = $1 AND month <> "
        "$2",
        {db::P(first.id), db::P(last_month)});
    EXPECT_EQ(number(first.id), first.Number(43));
    EXPECT_EQ(Text("SELECT sequence_number::text FROM order_sequences WHERE outlet_id = $1 AND month = $2",
                   {db::P(first.id), db::P(last_month)}),
              "500");

    // Each outlet and month counts from 1, years roll over, and the sequence outgrows six digits.
    repository::OrderRepositoryImpl orders(server_->Pool());
    // Goes to the repository directly, because over HTTP the month comes from the clock and a
    // change of year could not be tested. An error is returned as text, so a failed call shows up
    // in the comparison with its message.
    auto at = [&](const Uuid& outlet, int year, int m) {
        auto n = orders.NextOrderNumberIn(tenant_->organization_id, outlet, year, m);
        return n ? *n : n.error().Message();
    };
    EXPECT_EQ(at(first.id, 1999, 12), "ORD/199912/000001");
    EXPECT_EQ(at(first.id, 1999, 12), "ORD/199912/000002");
    EXPECT_EQ(at(second.id, 1999, 12), "ORD/199912/000001");
    EXPECT_EQ(at(first.id, 2000, 1), "ORD/200001/000001");
    // The next number is 1000000. Six digits are a minimum width, so the seventh is neither cut
    // off nor wrapped to zero.
    Sql("UPDATE order_sequences SET sequence_number = 999999 WHERE outlet_id = $1 AND year = 2000",
        {db::P(first.id)});
    EXPECT_EQ(at(first.id, 2000, 1), "ORD/200001/1000000");
}

TEST_F(OrderTest, ConcurrentCreatesOnOneOutletGetConsecutiveNumbers) {
    auto till = NewTill(*tenant_);
    auto outlet = till.id;
    auto product = Product(*tenant_, "1.00");
    constexpr int kThreads = 8, kEach = 5;
    // One list per thread, all created before the threads start. A thread touches only its own
    // list, so no lock is needed and the outer vector never moves while they run.
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread index is captured by value because the loop changes t while the threads run.
        // The other captures are references, which hold because the threads are joined before the
        // locals go away.
        threads.emplace_back([&, t] {
            auto client = server_->Client();
            for (int i = 0; i < kEach; ++i) {
                auto r = client->Post("/api/v1/orders", json::Dump(Body(outlet, {Line(product, 1)})),
                                      tenant_->admin.Auth());
                auto j = r.JsonBody();
                // Failed requests are not asserted here; they leave a number out, and the
                // comparison of the sets then fails.
                if (r.status == 200) numbers[t].push_back(j["data"]["order_number"].get<std::string>());
            }
        });
    }
    for (auto& th : threads) th.join();
    // Equal sets prove both halves at once for the 8 x 5 = 40 orders: a number given twice would
    // leave fewer than 40 distinct values, and a skipped one would push another order beyond base
    // + 40.
    std::set<std::string> distinct;
    for (const auto& n : numbers) distinct.insert(n.begin(), n.end());
    std::set<std::string> expected;
    for (int i = 1; i <= kThreads * kEach; ++i) expected.insert(till.Number(i));
    EXPECT_EQ(distinct, expected);
}

TEST_F(OrderTest, AddItemsRetaxesTheWholeOrderAndKeepsTheDiscount) {
    auto outlet = NewTill(*tenant_).id;
    auto soup = Product(*tenant_, "4.00", "1.50", "Soup");
    auto bread = Product(*tenant_, "2.00", "0.50", "Bread");
    auto big = Variant(bread, "1.00", "0.75", "Big");
    OrderedJson body = Body(outlet, {Line(soup, 2)});
    body["customer_name"] = "Bo";
    auto order = Create(body);
    auto id = order["id"].get<std::string>();
    ASSERT_EQ(Put("/" + id, {{"discount_amount", 2.00}}).status, 200);
    // The rate changes between creating the order and adding to it, which separates two ways of
    // computing the tax. Taxing the whole order anew gives 17.00 x 0.2 = 3.40; taxing only the new
    // line would give 0.80 + 1.80 = 2.60.
    Sql("UPDATE outlets SET tax_rate = 0.2 WHERE id = $1", {db::P(outlet)});

    auto d =
        Data(Post("/" + id + "/add-items", {{"order_items", {Line(bread, 3, big)}},
                                            {"notes", "ignored"},
                                            {"metadata", {{"table", "garden"}, {"customer_name", "Bob"}}}}));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["order_id"], id);
    EXPECT_EQ(d["order_number"], order["order_number"]);
    ASSERT_EQ(d["added_items"].size(), 1u);
    const auto& added = d["added_items"][0];
    EXPECT_EQ(added["product_name"], "");  // as built, not read back
    EXPECT_FALSE(added.contains("product_variant_name"));
    // The added items are answered as they were built, so modifiers that were not sent are null
    // here. The same line under updated_order has been read from the database and shows an empty
    // array.
    EXPECT_TRUE(added["modifiers"].is_null());
    EXPECT_EQ(added["unit_price"], 3);
    EXPECT_EQ(added["total_price"], 9);
    const auto& updated = d["updated_order"];
    EXPECT_EQ(updated["subtotal"], 17);  // 8.00 + 9.00
    EXPECT_EQ(updated["tax_amount"], 3.4);
    EXPECT_EQ(updated["discount_amount"], 2);
    // 17.00 + 3.40 - 2.00: the discount given earlier is an amount and stays as it was, whatever
    // the new subtotal.
    EXPECT_EQ(updated["total_amount"], 18.4);
    // Metadata is merged key by key. The new customer name replaces the one from the create, and
    // table is added beside it; the notes sent along are ignored.
    EXPECT_EQ(updated["metadata"], (Json{{"customer_name", "Bob"}, {"table", "garden"}}));
    ASSERT_EQ(updated["order_items"].size(), 2u);
    EXPECT_EQ(updated["order_items"][0]["product_name"], "Soup");
    EXPECT_EQ(updated["order_items"][1]["product_name"], "Bread");
    EXPECT_EQ(updated["order_items"][1]["product_variant_name"], "Big");
    EXPECT_EQ(updated["order_items"][1]["modifiers"], Json::array());
    // Soup costs 2 x 1.50 = 3.00, and the big bread 3 x 0.75 = 2.25 by its own cost, not the
    // product's 0.50.
    EXPECT_EQ(Text("SELECT total_cost::text FROM orders WHERE id = $1", {db::P(id)}), "5.25");

    // A part-paid order still takes lines; a fully paid or voided one does not.
    Sql("UPDATE orders SET payment_status = 'partial-refunded', status = 'ready' WHERE id = $1", {db::P(id)});
    EXPECT_EQ(Post("/" + id + "/add-items", {{"order_items", {Line(soup, 1)}}}).status, 200);
    const std::string op = "OrderHandler::AddToOrder";
    Sql("UPDATE orders SET payment_status = 'completed' WHERE id = $1", {db::P(id)});
    ExpectError(Post("/" + id + "/add-items", {{"order_items", {Line(soup, 1)}}}), 500, "internal_error", op,
                "failed to add items to order: cannot modify fully paid order");
    // The order is still fully paid at this point, so the message also fixes the order of the
    // checks: void is tested before payment.
    Sql("UPDATE orders SET is_void = true WHERE id = $1", {db::P(id)});
    ExpectError(Post("/" + id + "/add-items", {{"order_items", {Line(soup, 1)}}}), 500, "internal_error", op,
                "failed to add items to order: cannot modify voided order");

    auto pending = SimpleOrder();
    // The path is judged in steps. Text of the wrong length or form fails as invalid_id, the nil
    // UUID parses but is refused as an order id, and a well-formed unknown id fails only at the
    // lookup.
    struct Case {
        std::string path;
        OrderedJson body;
        std::string code, cause;
    } cases[] = {
        {"abc", {{"order_items", {Line(soup, 1)}}}, "invalid_id", "invalid UUID length: 3"},
        {std::string(36, 'z'), {{"order_items", {Line(soup, 1)}}}, "invalid_id", "invalid UUID format"},
        {Uuid().String(), {{"order_items", {Line(soup, 1)}}}, "internal_error", "invalid order ID"},
        {pending,
         {{"order_items", OrderedJson::array()}},
         "internal_error",
         "validation error: must add at least one item"},
        {pending,
         {{"order_items", {Line(soup, 1), Line(soup, -1)}}},
         "internal_error",
         "validation error: quantity must be greater than zero for item 2"},
        {pending,
         {{"order_items", {Line(soup, 1)}}, {"metadata", "x"}},
         "invalid_request",
         "json: cannot unmarshal string into Go struct field AddToOrderRequest.metadata of type "
         "map[string]interface {}"},
        {pending,
         {{"order_items", {Line(Product(*other_, "1.00"), 1)}}},
         "internal_error",
         "failed to add items to order: product not found: record not found"},
        {Uuid::NewV4().String(),
         {{"order_items", {Line(soup, 1)}}},
         "internal_error",
         "failed to add items to order: order not found: record not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + json::Dump(c.body));
        ExpectError(Post("/" + c.path + "/add-items", c.body), 500, c.code, op, c.cause);
    }
    // Still the single line the order began with. One of the refused bodies had a good line ahead
    // of a bad one, so this also shows that lines are added together or not at all.
    EXPECT_EQ(Text("SELECT count(*) FROM order_items WHERE order_id = $1", {db::P(pending)}), "1");
}

TEST_F(OrderTest, ConcurrentAddsKeepTheTotalsEqualToTheLines) {
    auto outlet = NewTill(*tenant_).id;
    auto product = Product(*tenant_, "1.25");
    auto id = Create(Body(outlet, {Line(product, 1)}))["id"].get<std::string>();
    constexpr int kThreads = 8, kEach = 4;
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto client = server_->Client();
            for (int i = 0; i < kEach; ++i) {
                // Threads add different quantities, 1 to 8 units, so a lost or doubled addition
                // changes the sum by an amount that points to its thread.
                auto r = client->Post("/api/v1/orders/" + id + "/add-items",
                                      json::Dump(OrderedJson{{"order_items", {Line(product, t + 1)}}}),
                                      tenant_->admin.Auth());
                if (r.status == 200) ++ok;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok.load(), kThreads * kEach);
    // 1 + 4 x (1 + 2 + ... + 8) units at 1.25, taxed at 10 %.
    EXPECT_EQ(Text("SELECT concat_ws(' ', o.subtotal, o.tax_amount, o.total_amount, "
                   "(SELECT sum(total_price) FROM order_items WHERE order_id = o.id), "
                   "(SELECT count(*) FROM order_items WHERE order_id = o.id)) FROM orders o WHERE o.id = $1",
                   {db::P(id)}),
              "181.25 18.13 199.38 181.25 33");
}

TEST_F(OrderTest, ListFiltersTheCallersOrdersNewestFirst) {
    // A tenant of its own, because the list covers the whole organization and orders left by other
    // tests in tenant_ would spoil the exact results.
    auto t = SeedTenant(*server_);
    auto main = NewTill(t).id, second = NewTill(t).id;
    auto product = Product(t, "1.00");
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Create(Body(i < 3 ? main : second, {Line(product, 1)}), t)["id"].get<std::string>());
    // Creation times and states set directly: 0 at midnight UTC of 2025-03-01, 1 later that day,
    // 2 the day after, 3 today.
    auto set = [&](int i, const std::string& assignments) {
        Sql("UPDATE orders SET " + assignments + " WHERE id = $1", {db::P(ids[static_cast<size_t>(i)])});
    };
    set(0, "created_at = '2025-03-01T00:00:00Z', status = 'ready'");
    set(1, "created_at = '2025-03-01T15:30:00Z', payment_status = 'completed', order_type = 'takeout'");
    set(2, "created_at = '2025-03-02T09:00:00Z', is_void = true");
    SimpleOrder("1.00", *other_);
    auto number = Text("SELECT order_number FROM orders WHERE id = $1", {db::P(ids[3])});
    // The last six characters are the sequence part. Order 3 is from the second till, whose range
    // differs from the first, so the search can match no other order of this tenant.
    auto digits = number.substr(number.size() - 6);

    // What the cases pin down: a filter value that cannot be read, such as a bad UUID, "perhaps"
    // or 30 February, is ignored and does not fail the request. A date means midnight at its
    // start, so date_to=2025-03-01 still includes order 0 but not order 1 from that afternoon.
    // Asking for another organization gives an empty list, not its orders.
    struct Case {
        std::string query;
        std::vector<int> orders;  // expected, newest first
        // Rounded up from the number of matches: 4 orders at 3 a page make 2 pages, and no match
        // makes 0. A page past the end is no error; it is empty and still reports the real page
        // count.
        int64_t total_pages;
    } cases[] = {
        {"", {3, 2, 1, 0}, 1},
        {"?outlet_id=" + second.String(), {3}, 1},
        {"?outlet_id=not-a-uuid", {3, 2, 1, 0}, 1},
        {"?organization_id=" + other_->organization_id.String(), {}, 0},
        {"?organization_id=" + t.organization_id.String() + "&status=ready", {0}, 1},
        {"?payment_status=completed", {1}, 1},
        {"?order_type=takeout", {1}, 1},
        {"?is_void=true", {2}, 1},
        {"?is_void=0", {3, 1, 0}, 1},
        {"?is_void=perhaps", {3, 2, 1, 0}, 1},
        {"?date_from=2025-03-01&date_to=2025-03-02", {1, 0}, 1},
        {"?date_from=2025-03-01&date_to=2025-03-01", {0}, 1},
        {"?date_from=2025-03-02", {3, 2}, 1},
        {"?date_to=2025-02-30", {3, 2, 1, 0}, 1},
        {"?user_id=" + t.admin.id.String() + "&customer_id=" + Uuid::NewV4().String(), {}, 0},
        {"?search=" + digits, {3}, 1},
        {"?search=ord/", {3, 2, 1, 0}, 1},
        {"?limit=3", {3, 2, 1}, 2},
        {"?limit=3&page=2", {0}, 2},
        {"?page=5", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto d = Data(Get(c.query, t));
        ASSERT_TRUE(d.is_object());
        std::vector<std::string> got, want;
        for (const auto& o : d["orders"]) got.push_back(o["id"].get<std::string>());
        for (int i : c.orders) want.push_back(ids[static_cast<size_t>(i)]);
        // The ids are compared as sequences, so the sorting is checked together with the filter.
        EXPECT_EQ(got, want);
        EXPECT_EQ(d["total_pages"], c.total_pages);
        EXPECT_TRUE(d["orders"].is_array());
    }
    auto all = Data(Get("", t));
    EXPECT_EQ(all["total_count"], 4);
    EXPECT_EQ(all["page"], 1);
    EXPECT_EQ(all["limit"], 10);
    EXPECT_EQ(all["orders"][0]["order_items"][0]["product_id"], product.String());

    const std::string op = "OrderHandler::ListOrders";
    // Builds the validator's message for one field. The field name appears twice, hence the
    // numbered placeholders; Limit with max gives a text ending in "failed on the 'max' tag".
    auto rule = [](const std::string& field, const std::string& tag) {
        return fmt::format(
            "Key: 'ListOrdersRequest.{0}' Error:Field validation for '{0}' failed on the '{1}' tag", field,
            tag);
    };
    // An explicit zero counts as missing, so it fails on required and not on a minimum, while
    // leaving the parameter out altogether gives the default of 10. Text that is not a number
    // fails earlier, at parsing, under another code.
    ExpectError(Get("?limit=0", t), 500, "validation_failed", op, rule("Limit", "required"));
    ExpectError(Get("?limit=101", t), 500, "validation_failed", op, rule("Limit", "max"));
    ExpectError(Get("?page=-1", t), 500, "validation_failed", op, rule("Page", "min"));
    ExpectError(Get("?page=abc", t), 500, "invalid_query_parameters", op,
                "strconv.ParseInt: parsing \"abc\": invalid syntax");
}

TEST_F(OrderTest, ManyMatchingOrdersArePagedOnTheCount) {
    auto t = SeedTenant(*server_);
    auto product = Product(t, "1.00");
    auto till = NewTill(t).id;
    // 25 orders at the default 10 a page fill two pages and leave 5 on the third. total_count must
    // count every match, not just the rows of the page that was asked for.
    for (int i = 0; i < 25; ++i) Create(Body(till, {Line(product, 1)}), t);
    auto d = Data(Get("?page=3", t));
    EXPECT_EQ(d["total_count"], 25);
    EXPECT_EQ(d["total_pages"], 3);
    EXPECT_EQ(d["orders"].size(), 5u);
}

TEST_F(OrderTest, UpdateSetsTheGivenFieldsAndRecomputesOnlyTheTotal) {
    auto id = SimpleOrder("10.00");
    // Subtotal 10.00 and tax 1.00 stay as they are; only the total moves, to 11.00 - 1.50 = 9.50.
    // The discount is not taken off before tax.
    auto d = Data(Put("/" + id, {{"discount_amount", 1.50}}));
    EXPECT_EQ(d["subtotal"], 10);
    EXPECT_EQ(d["tax_amount"], 1);
    EXPECT_EQ(d["discount_amount"], 1.5);
    EXPECT_EQ(d["total_amount"], 9.5);
    EXPECT_EQ(d["table_number"], nullptr);
    ASSERT_EQ(d["order_items"].size(), 1u);

    // The discount is not sent this time and must survive, as a field that is absent means
    // unchanged. The status is free text, stored as given.
    d = Data(Put("/" + id, {{"status", "served-late"},
                            {"table_number", "12"},
                            {"notes", "x"},
                            {"metadata", {{"waiter", "Kim"}}}}));
    EXPECT_EQ(d["status"], "served-late");
    EXPECT_EQ(d["table_number"], "12");
    EXPECT_EQ(d["discount_amount"], 1.5);
    EXPECT_EQ(d["metadata"], (Json{{"waiter", "Kim"}}));
    // The limit is subtotal plus tax, 11.00, and not the total already reduced by the earlier
    // discount, which would be 9.50. Exactly 11 is allowed, one cent more is refused below.
    EXPECT_EQ(Data(Put("/" + id, {{"discount_amount", 11}}))["total_amount"], 0);  // the whole total

    const std::string op = "OrderHandler::UpdateOrder";
    ExpectError(Put("/" + id, {{"discount_amount", 11.01}}), 500, "internal_error", op,
                "failed to update order: discount amount cannot exceed order total");
    ExpectError(Put("/" + id, {{"discount_amount", -1}}), 500, "internal_error", op,
                "validation error: discount amount cannot be negative");
    ExpectError(Put("/nope", {{"status", "ready"}}), 500, "invalid_id", op, "invalid UUID length: 4");
    ExpectError(client_->Put("/api/v1/orders/" + id, "[]", tenant_->admin.Auth()), 500, "invalid_request", op,
                "json: cannot unmarshal array into Go value of type UpdateOrderRequest");
    EXPECT_EQ(Text("SELECT total_amount::text FROM orders WHERE id = $1", {db::P(id)}), "0.00");
    // Both states are set at once to show that void is the reason given for the refusal.
    Sql("UPDATE orders SET is_void = true, payment_status = 'completed' WHERE id = $1", {db::P(id)});
    ExpectError(Put("/" + id, {{"status", "ready"}}), 500, "internal_error", op,
                "failed to update order: cannot modify voided order");
}

TEST_F(OrderTest, ConcurrentUpdatesOfDifferentFieldsBothSurvive) {
    auto id = SimpleOrder();
    constexpr int kRounds = 10;
    // The body is taken by value because each round writes its own metadata into it, and the two
    // threads must not share one object.
    auto run = [&](OrderedJson body) {
        auto client = server_->Client();
        for (int i = 0; i < kRounds; ++i) {
            // The two writers use different keys, "s" and "t", with the round as value. If an
            // update replaced the whole object from a stale read, one key would be missing or hold
            // an older round.
            body["metadata"] = {{body.contains("status") ? "s" : "t", i}};
            client->Put("/api/v1/orders/" + id, json::Dump(body), tenant_->admin.Auth());
        }
    };
    std::thread a(run, OrderedJson{{"status", "ready"}}), b(run, OrderedJson{{"table_number", "9"}});
    a.join();
    b.join();
    // Both threads end with round 9, so the expected text is "ready 9 9 9". The responses are not
    // checked in the threads; a lost field or key shows here, since concat_ws drops NULLs and the
    // text gets shorter.
    EXPECT_EQ(Text("SELECT concat_ws(' ', status, table_number, metadata->>'s', metadata->>'t') FROM orders "
                   "WHERE id = $1",
                   {db::P(id)}),
              fmt::format("ready 9 {0} {0}", kRounds - 1));
}

TEST_F(OrderTest, SetCustomerNamesACustomerOfTheOrganization) {
    auto customer = Uuid::NewV4(), theirs = Uuid::NewV4();
    // The organization's own customer is inactive on purpose: being inactive does not prevent
    // naming it on an order. The other one is active, so only its organization can be the reason
    // for the refusal.
    Sql("INSERT INTO customers (id, organization_id, name, is_active) VALUES ($1, $2, 'Ann Lee', false), "
        "($3, $4, 'Not yours', true)",
        {db::P(customer), db::P(tenant_->organization_id), db::P(theirs), db::P(other_->organization_id)});
    auto id = SimpleOrder();
    auto d = Data(Put("/" + id + "/customer", {{"customer_id", customer.String()}}));
    EXPECT_EQ(d, (Json{{"order_id", id},
                       {"customer_id", customer.String()},
                       {"message", "Customer 'Ann Lee' successfully set for order"}}));
    EXPECT_EQ(Text("SELECT customer_id::text FROM orders WHERE id = $1", {db::P(id)}), customer.String());

    const std::string op = "OrderHandler::SetOrderCustomer";
    const std::string failed = "failed to set customer for order: ";
    auto their_order = SimpleOrder("1.00", *other_);
    // Here an unreadable path id gets a fixed text instead of the parser's message used by the
    // other routes. An order of another organization and one that does not exist give the same
    // cause.
    struct Case {
        std::string path;
        OrderedJson body;
        std::string code, cause;
    } cases[] = {
        {"nope", {{"customer_id", customer.String()}}, "invalid_id", "Invalid order ID"},
        {Uuid().String(), {{"customer_id", customer.String()}}, "internal_error", "invalid order ID"},
        {id, OrderedJson::object(), "internal_error", "validation error: customer ID is required"},
        {id,
         {{"customer_id", 7}},
         "invalid_request",
         "json: cannot unmarshal number 7 into Go struct field SetOrderCustomerRequest.customer_id of type "
         "uuid.UUID"},
        {id,
         {{"customer_id", theirs.String()}},
         "internal_error",
         failed + "customer not found or does not belong to the organization: record not found"},
        {their_order,
         {{"customer_id", customer.String()}},
         "internal_error",
         failed + "order not found: record not found"},
        {Uuid::NewV4().String(),
         {{"customer_id", customer.String()}},
         "internal_error",
         failed + "order not found: record not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + json::Dump(c.body));
        ExpectError(Put("/" + c.path + "/customer", c.body), 500, c.code, op, c.cause);
    }
    // An order past pending keeps its customer, even when the customer sent is the one already
    // set.
    Sql("UPDATE orders SET status = 'completed' WHERE id = $1", {db::P(id)});
    ExpectError(Put("/" + id + "/customer", {{"customer_id", customer.String()}}), 500, "internal_error", op,
                failed + "customer can only be set for pending orders");
}

TEST_F(OrderTest, AnotherOrganizationsOrderAnswersLikeAnUnknownOne) {
    auto theirs = SimpleOrder("1.00", *other_);
    // The same expectations run for a real order of the other organization and for a random id, so
    // any difference in the answers that would reveal the order's existence fails the test.
    for (const auto& id : {theirs, Uuid::NewV4().String()}) {
        SCOPED_TRACE(id);
        ExpectError(Get("/" + id), 500, "internal_error", "OrderHandler::GetOrderByID",
                    "failed to get order: order not found: record not found");
        ExpectError(Put("/" + id, {{"status", "ready"}}), 500, "internal_error", "OrderHandler::UpdateOrder",
                    "failed to update order: order not found: record not found");
    }
    ExpectError(Get("/" + Uuid().String()), 500, "internal_error", "OrderHandler::GetOrderByID",
                "invalid order ID");
    ExpectError(Get("/x"), 500, "invalid_id", "OrderHandler::GetOrderByID", "invalid UUID length: 1");
    // The refused update left the order untouched, and its owner can still read it, so the
    // refusals above came from the caller's organization and not from a broken row.
    EXPECT_EQ(Text("SELECT status FROM orders WHERE id = $1", {db::P(theirs)}), "pending");
    EXPECT_EQ(Data(Get("/" + theirs, *other_))["id"], theirs);
}

TEST_F(OrderTest, AnOrderIsReadWithItsPaymentsAndTheirAllocations) {
    auto id = Uuid::ParseOrNil(SimpleOrder("10.00"));
    auto line = Uuid::ParseOrNil(Text("SELECT id::text FROM order_items WHERE order_id = $1", {db::P(id)}));
    auto method = Uuid::NewV4(), paid = Uuid::NewV4(), refunded = Uuid::NewV4();
    Sql("INSERT INTO payment_methods (id, organization_id, name, type) VALUES ($1, $2, 'Cash', 'cash')",
        {db::P(method), db::P(tenant_->organization_id)});
    // The second payment is dated one second later, so the payments have a definite order and
    // index 0 below is the completed one. The order is for 11.00: 6.05 counts as paid, the
    // refunded 5.00 does not.
    Sql("INSERT INTO payments (id, order_id, payment_method_id, amount, status, created_at) VALUES "
        "($1, $3, $4, 6.05, 'completed', now()), ($2, $3, $4, 5.00, 'refunded', now() + interval '1 second')",
        {db::P(paid), db::P(refunded), db::P(id), db::P(method)});
    Sql("INSERT INTO payment_order_items (payment_id, order_item_id, amount) VALUES ($1, $2, 6.05)",
        {db::P(paid), db::P(line)});
    Sql("UPDATE order_items SET modifiers = NULL WHERE id = $1", {db::P(line)});

    repository::OrderRepositoryImpl orders(server_->Pool());
    // Read through the repository, because the HTTP answer leaves out the payments, their methods
    // and their allocations to order lines.
    auto order = orders.GetWithRelations(id);
    ASSERT_TRUE(order.has_value()) << order.error().Message();
    ASSERT_EQ(order->order_items.size(), 1u);
    ASSERT_TRUE(order->order_items[0].modifiers.items.has_value());  // a null column reads as a list
    EXPECT_TRUE(order->order_items[0].modifiers.items->empty());
    ASSERT_EQ(order->payments.size(), 2u);
    EXPECT_EQ(order->payments[0].id, paid);
    ASSERT_EQ(order->payments[0].payment_order_items.size(), 1u);
    EXPECT_EQ(order->payments[0].payment_order_items[0].order_item_id, line);
    ASSERT_TRUE(order->payments[1].payment_method);
    EXPECT_EQ(order->payments[1].payment_method->name, "Cash");
    EXPECT_EQ(order->GetTotalPaid(), 6.05);  // the refunded payment no longer counts
    EXPECT_FALSE(order->IsFullyPaid());
    Sql("UPDATE payments SET amount = 4.95 WHERE id = $1", {db::P(refunded)});
    Sql("UPDATE payments SET status = 'completed' WHERE id = $1", {db::P(refunded)});
    EXPECT_TRUE(orders.GetWithRelations(id)->IsFullyPaid());  // 6.05 + 4.95 covers 11.00 exactly

    // The wire order leaves the payments out, and a stored list column that is not a list is refused.
    EXPECT_EQ(Data(Get("/" + id.String()))["order_items"][0]["modifiers"], Json::array());
    // An empty object is valid JSON, so the column accepts it, but modifiers must be a list. The
    // read fails as a whole instead of treating it as empty, and the "order not found" prefix
    // wraps this error too.
    Sql("UPDATE order_items SET modifiers = '{}' WHERE id = $1", {db::P(line)});
    ExpectError(Get("/" + id.String()), 500, "internal_error", "OrderHandler::GetOrderByID",
                "failed to get order: order not found: stored object is not a JSON array");
}

TEST_F(OrderTest, VoidsRefundsAndPaymentsAccumulateOnTheirRows) {
    auto order = Uuid::ParseOrNil(SimpleOrder("5.00"));
    auto line =
        Uuid::ParseOrNil(Text("SELECT id::text FROM order_items WHERE order_id = $1", {db::P(order)}));
    // Only the line's quantity is changed, leaving the order's totals alone, so that a partial
    // void and a later full refund can be told apart.
    Sql("UPDATE order_items SET quantity = 3 WHERE id = $1", {db::P(line)});
    repository::OrderItemRepositoryImpl items(server_->Pool());
    repository::PaymentRepositoryImpl payments(server_->Pool());
    auto state = [&] {
        return Text(
            "SELECT concat_ws(' ', refund_quantity, refund_amount, is_partially_refunded, is_fully_refunded, "
            "status, refund_reason, refunded_by = $2) FROM order_items WHERE id = $1",
            {db::P(line), db::P(tenant_->admin.id)});
    };
    // Voiding 2 of 3 units at 5.00 books 10.00 and marks the line as partially refunded; the
    // status turns to cancelled although one unit is left.
    ASSERT_TRUE(items.VoidOrderItem(line, 2, "spilt", tenant_->admin.id).has_value());
    EXPECT_EQ(state(), "2 10.00 t f cancelled spilt t");
    // The third unit is refunded for 0.35, and quantity and amount add up to 3 and 10.35. Fully
    // refunded goes by the quantity, as 10.35 is well below the 15.00 the units sold for. The
    // reason is replaced by the latest one.
    ASSERT_TRUE(items.RefundOrderItem(line, 1, 0.35, "cold", tenant_->admin.id).has_value());
    EXPECT_EQ(state(), "3 10.35 f t cancelled cold t");

    auto total = [&] {
        auto t = payments.GetTotalPaidByOrderID(order);
        // -1 stands for a failed query. It cannot be mistaken for the 0 expected when the order
        // has no payments yet.
        return t ? *t : -1;
    };
    EXPECT_EQ(total(), 0);
    auto method = Uuid::NewV4();
    Sql("INSERT INTO payment_methods (id, organization_id, name, type) VALUES ($1, $2, 'Card', 'card')",
        {db::P(method), db::P(tenant_->organization_id)});
    entities::Payment p;
    p.order_id = order;
    p.payment_method_id = method;
    p.amount = 4.4;
    p.status = "completed";
    p.payment_order_items.emplace_back();
    // Only the order line and the amount are set on the allocation. Its payment_id is checked
    // after reading back, so Create has to link it to the payment.
    p.payment_order_items[0].order_item_id = line;
    p.payment_order_items[0].amount = 4.4;
    ASSERT_TRUE(payments.Create(p).has_value());
    auto stored = payments.GetByID(p.id);
    ASSERT_TRUE(stored.has_value()) << stored.error().Message();
    EXPECT_EQ(stored->split_number, 1);
    ASSERT_EQ(stored->payment_order_items.size(), 1u);
    EXPECT_EQ(stored->payment_order_items[0].payment_id, p.id);
    EXPECT_EQ(stored->payment_method->name, "Card");
    // The closing quote in the search text matters: without it payment_method_id would match too.
    // The payment's JSON may carry the id but not the method object.
    EXPECT_EQ(json::Dump(json::RawOf(*stored)).find("payment_method\""), std::string::npos);
    EXPECT_EQ(total(), 4.4);
    // Only 1.50 of the 4.40 is refunded, yet the status becomes refunded and the paid total drops
    // to 0, not to 2.90, because the sum goes by status.
    ASSERT_TRUE(payments.RefundPayment(p.id, 1.5, "", tenant_->admin.id).has_value());
    EXPECT_EQ(total(), 0);  // a refunded payment no longer counts
    EXPECT_EQ(Text("SELECT concat_ws(' ', status, refund_amount) FROM payments WHERE id = $1", {db::P(p.id)}),
              "refunded 1.50");
    EXPECT_FALSE(payments.GetByID(Uuid::NewV4()).has_value());
}
