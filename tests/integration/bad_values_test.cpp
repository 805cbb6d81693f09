// Values a column cannot hold are refused when the body is bound, naming the field and the
// column's limit, before any statement runs: never stored otherwise than sent, never a 500 with
// the database's words. What the database still refuses is answered without its words.
#include <gtest/gtest.h>

#include <map>

#include "entities/catalog.hpp"
#include "entities/customer.hpp"
#include "entities/file.hpp"
#include "entities/order.hpp"
#include "entities/order_item.hpp"
#include "entities/order_payment.hpp"
#include "entities/outlet_setting.hpp"
#include "entities/payment_method.hpp"
#include "entities/tenant.hpp"
#include "support/sales_fixtures.hpp"

namespace pos::testing {
namespace {

using sales::Data;

// Sends values just past what the columns hold and checks three things: the exact refusal, the
// absence of the database's own words, and that nothing was stored. Small helpers build the
// expected wording from field, type and limit, and Cause pulls the actual wording out of whichever
// shape a route answers in. Later tests cover the edges: amounts that look too precise but are
// not, order numbers that a refusal must not use up, and errors raised by the database itself. The
// last test compares the limits declared on the records with the live schema, so the two cannot
// drift apart unnoticed.
class BadValuesTest : public sales::SalesSuite<BadValuesTest> {
protected:
    // The text a refusal carries, whatever the family's shape.
    static std::string Cause(const HttpResponse& r) {
        // A copy that can be changed, because operator[] on a missing key inserts a null. A body
        // without "errors" therefore fails is_array and falls through to its "error" field; a body
        // that is not an object is returned as plain text.
        Json body = r.JsonBody();
        if (!body.is_object()) return r.body;
        if (body["errors"].is_array() && !body["errors"].empty()) return body["errors"][0].value("cause", "");
        return body.value("error", "");
    }
    // One byte for each character, so Long(21) is 21 long whether bytes or characters are counted.
    static std::string Long(size_t n, char c = 'x') { return std::string(n, c); }
    static std::string Field(const std::string& what, const std::string& field, const std::string& type,
                             const std::string& limit) {
        // Chars("CreateUserRequest.name", 255), for example, comes out as "json: cannot unmarshal
        // string into Go struct field CreateUserRequest.name of type string: at most 255
        // characters".
        return "json: cannot unmarshal " + what + " into Go struct field " + field + " of type " + type +
               ": " + limit;
    }
    static std::string Chars(const std::string& field, int n) {
        return Field("string", field, "string", fmt::format("at most {} characters", n));
    }
    static std::string Decimals(const std::string& number, const std::string& field) {
        // The number is passed as text because it has to match the message digit for digit; a
        // double printed here could come out differently.
        return Field("number " + number, field, "float64", "at most 2 decimal places");
    }
    // The database's own words, which no answer may carry.
    static void ExpectNoDatabaseText(const HttpResponse& r) {
        // The last phrase is the one that a trigger in a later test raises, so a leak of the
        // trigger's message is caught too.
        for (const char* word : {"SQLSTATE", "ERROR:", "violates", "character varying",
                                 "invalid byte sequence", "refused by the database"})
            EXPECT_EQ(r.body.find(word), std::string::npos) << r.body;
    }
    static std::string Multipart(const std::string& filename, const std::string& content_type) {
        // In the body each boundary is written with two more dashes in front, and the last one
        // with two behind it as well. The request's Content-Type header must name this same
        // "----bad", or the parts cannot be found.
        const std::string b = "----bad";
        return "--" + b + "\r\nContent-Disposition: form-data; name=\"file_type\"\r\n\r\nimage\r\n--" + b +
               "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
               "\"\r\nContent-Type: " + content_type + "\r\n\r\nbytes\r\n--" + b + "--\r\n";
    }
};

TEST_F(BadValuesTest, RefusedAtBindingNamingTheFieldAndItsLimit) {
    const auto& t = *tenant_;
    // A new outlet, so that the orders and payments counted at the end are the ones made here.
    const Uuid outlet = Outlet(t), method = Method(t), product = Product(t, "10.00");
    const auto open = Open(outlet, {{product, 1}});
    // Two orders, because the cases need both states: the open one takes edits and payments, while
    // the paid one can be refunded.
    auto paid = Open(outlet, {{product, 1}});
    auto payment = Data(Pay(paid.id, method, 10.00));
    // Stops here if the payment failed, since its id goes into the refund paths below.
    ASSERT_TRUE(payment.is_object());
    const std::string o = open.id.String(), p = paid.id.String(), pay = payment["id"].get<std::string>();
    const std::string variants = "/api/v1/products/" + product.String() + "/variants";
    // Starts from a valid order and lays the given fields over it, `extra` on the order and `line`
    // on its one item. The value under test is then the one thing wrong with the body.
    auto order = [&](OrderedJson extra, OrderedJson line = OrderedJson::object()) {
        OrderedJson l = {{"product_id", product.String()}, {"quantity", 1}};
        for (auto it = line.begin(); it != line.end(); ++it) l[it.key()] = it.value();
        OrderedJson body = {{"outlet_id", outlet.String()}, {"order_type", "dine_in"}, {"order_items", {l}}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return json::Dump(body);
    };
    // The same idea for adding items: the product is filled in, and the quantity is 1 unless the
    // case sets it.
    auto items = [&](OrderedJson line) {
        line["product_id"] = product.String();
        if (!line.contains("quantity")) line["quantity"] = 1;
        return json::Dump(OrderedJson{{"order_items", {line}}});
    };
    // Aimed at the open order with a valid amount of 1.00, which a case may replace.
    auto pay_with = [&](OrderedJson extra) {
        OrderedJson body = Payment(open.id, method, 1.00);
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return json::Dump(body);
    };
    // Adding items puts this in front of a refusal that comes after binding; a binding refusal on
    // the same route goes without it.
    const std::string add = "failed to add items to order: ";
    // Ten digits with two of them decimals, so the largest amount is one cent below a hundred
    // million.
    const std::string kMoney = "between -99999999.99 and 99999999.99";
    auto count = [&](const char* table) {
        return Text(fmt::format("SELECT count(*) FROM {} WHERE organization_id = $1", table),
                    {db::P(t.organization_id)});
    };
    // Counted after the setup and compared after the last request. The difference matters and not
    // the figure, as the organization holds rows from the setup already.
    const std::string products = count("products"), files = count("files"), categories = count("categories");
    // Most lengths go one past the limit, 21 for 20 or 51 for 50. The case with a table_number of
    // exactly 20 is refused for its order_type, which shows that 20 itself is accepted. Quantity
    // 20000000 at 10.00 makes 200000000.00, above the column's 99999999.99, while 2147483648 is
    // one more than a 32-bit int holds. An email of 250 characters plus "@a.example" makes 260,
    // above 255.
    struct Case {
        // Several bodies leave out fields a real request would need, such as a user with nothing
        // but a name. They are still refused for the size, so limits are checked before missing
        // fields.
        std::string method, path, body;
        long status;
        // Compared whole. 1e400 does not fit a double, so its message stops at the type and
        // repeats the number as sent; 1e308 does fit, so it is held against the column's range and
        // comes back as 1e+308.
        std::string cause;
    } cases[] = {
        // Orders: the family answers every refusal 500 "invalid_request" or "internal_error".
        {"POST", "/api/v1/orders", order({{"table_number", Long(21)}}), 500,
         Chars("CreateOrderRequest.table_number", 20)},
        {"POST", "/api/v1/orders", order({{"table_number", Long(20, 't')}, {"order_type", Long(51)}}), 500,
         Chars("CreateOrderRequest.order_type", 50)},
        {"POST", "/api/v1/orders", order({}, {{"notes", Long(501)}}), 500,
         Chars("CreateOrderRequest.order_items.notes", 500)},
        {"POST", "/api/v1/orders", order({}, {{"unit_price", 1.005}}), 500,
         Decimals("1.005", "CreateOrderRequest.order_items.unit_price")},
        {"POST", "/api/v1/orders", order({}, {{"quantity", 20000000}}), 500,
         "failed to create order: quantity of item 1 is too large: its line total would exceed 99999999.99"},
        {"POST", "/api/v1/orders", order({}, {{"quantity", 2147483648}}), 500,
         "json: cannot unmarshal number 2147483648 into Go struct field "
         "CreateOrderRequest.order_items.quantity "
         "of type int"},
        {"POST", "/api/v1/orders/" + o + "/add-items", items({{"notes", Long(501)}}), 500,
         Chars("AddToOrderRequest.order_items.notes", 500)},
        {"POST", "/api/v1/orders/" + o + "/add-items", items({{"quantity", 20000000}}), 500,
         add + "quantity of item 1 is too large: its line total would exceed 99999999.99"},
        {"PUT", "/api/v1/orders/" + o, json::Dump(OrderedJson{{"table_number", Long(21)}}), 500,
         Chars("UpdateOrderRequest.table_number", 20)},
        {"PUT", "/api/v1/orders/" + o, json::Dump(OrderedJson{{"status", Long(51)}}), 500,
         Chars("UpdateOrderRequest.status", 50)},
        {"PUT", "/api/v1/orders/" + o, json::Dump(OrderedJson{{"discount_amount", 0.005}}), 500,
         Decimals("0.005", "UpdateOrderRequest.discount_amount")},
        {"POST", "/api/v1/orders/void",
         json::Dump(OrderedJson{{"order_id", o}, {"type", "ALL"}, {"reason", Long(256)}}), 500,
         Chars("VoidOrderRequest.reason", 255)},
        {"POST", "/api/v1/orders/" + p + "/refund", json::Dump(OrderedJson{{"refund_amount", 1.005}}), 500,
         Decimals("1.005", "RefundOrderRequest.refund_amount")},
        {"POST", "/api/v1/orders/" + p + "/refund",
         json::Dump(OrderedJson{
             {"order_items", {{{"order_item_id", paid.lines[0].String()}, {"refund_amount", 0.125}}}}}),
         500, Decimals("0.125", "RefundOrderRequest.order_items.refund_amount")},
        {"POST", "/api/v1/payments", pay_with({{"amount", 0.005}}), 500,
         Decimals("0.005", "CreatePaymentRequest.amount")},
        {"POST", "/api/v1/payments", pay_with({{"amount", 9.995}}), 500,
         Decimals("9.995", "CreatePaymentRequest.amount")},
        {"POST", "/api/v1/payments", pay_with({{"transaction_id", Long(256)}}), 500,
         Chars("CreatePaymentRequest.transaction_id", 255)},
        {"POST", "/api/v1/payments", pay_with({{"split_number", int64_t{1} << 40}}), 500,
         Field("number 1099511627776", "CreatePaymentRequest.split_number", "int64",
               "between -2147483647 and 2147483647")},
        {"POST", "/api/v1/payments", pay_with({{"split_total", int64_t{1} << 31}}), 500,
         Field("number 2147483648", "CreatePaymentRequest.split_total", "int64",
               "between -2147483647 and 2147483647")},
        {"POST", "/api/v1/payments",
         pay_with(
             {{"payment_order_items", {{{"order_item_id", open.lines[0].String()}, {"amount", 1.001}}}}}),
         500, Decimals("1.001", "CreatePaymentRequest.payment_order_items.amount")},
        {"POST", "/api/v1/payments/" + pay + "/refund", json::Dump(OrderedJson{{"refund_amount", 9.995}}),
         500, Decimals("9.995", "RefundPaymentRequest.refund_amount")},
        // The catalog and tenancy: 400 "303", also where the route words a failed binding itself.
        {"POST", "/api/v1/categories", R"({"name":"Tea\u0000Room"})", 400,
         "json: cannot unmarshal string containing NUL into Go struct field CreateCategoryRequest.name of "
         "type "
         "string"},
        {"POST", "/api/v1/products", R"({"name":"Tea","price":1e400})", 400,
         "json: cannot unmarshal number 1e400 into Go struct field CreateProductRequest.price of type "
         "float64"},
        {"POST", "/api/v1/products", R"({"name":"Tea","price":1e308})", 400,
         Field("number 1e+308", "CreateProductRequest.price", "float64", kMoney)},
        {"POST", "/api/v1/products", R"({"name":"Tea","price":2,"cost":100000000})", 400,
         Field("number 100000000", "CreateProductRequest.cost", "float64", kMoney)},
        {"POST", "/api/v1/products", R"({"name":"Tea","price":2,"metadata":{"note":"a\u0000"}})", 400,
         "json: cannot unmarshal string containing NUL into Go struct field CreateProductRequest.metadata of "
         "type map[string]interface {}"},
        {"POST", "/api/v1/inventory/adjust",
         R"({"product_id":")" + product.String() + R"(","outlet_id":")" + outlet.String() +
             R"(","delta":9223372036854775807})",
         400,
         Field("number 9223372036854775807", "AdjustInventoryRequest.delta", "int64",
               "between -1000000000000000 and 1000000000000000")},
        {"POST", "/api/v1/products", R"({"name":"Tea","price":1.005})", 400,
         Decimals("1.005", "CreateProductRequest.price")},
        {"POST", "/api/v1/products", R"({"name":"Tea","price":2,"cost":0.001})", 400,
         Decimals("0.001", "CreateProductRequest.cost")},
        {"POST", "/api/v1/products", json::Dump(OrderedJson{{"name", "Tea"}, {"business_type", Long(51)}}),
         400, Chars("CreateProductRequest.business_type", 50)},
        {"PUT", "/api/v1/products/" + product.String(), R"({"price":1.005})", 400,
         Decimals("1.005", "UpdateProductRequest.price")},
        {"POST", variants, R"({"name":"Large","price_modifier":0.125})", 400,
         Decimals("0.125", "CreateProductVariantRequest.price_modifier")},
        {"POST", "/api/v1/organizations", json::Dump(OrderedJson{{"outlet_timezone", Long(51)}}), 400,
         Chars("CreateOrganizationRequest.outlet_timezone", 50)},
        {"POST", "/api/v1/organizations",
         json::Dump(OrderedJson{{"organization_email", Long(250) + "@a.example"}}), 400,
         Chars("CreateOrganizationRequest.organization_email", 255)},
        {"POST", "/api/v1/users", json::Dump(OrderedJson{{"name", Long(256)}}), 400,
         Chars("CreateUserRequest.name", 255)},
        {"POST", "/api/v1/users", json::Dump(OrderedJson{{"email", Long(250) + "@a.example"}}), 400,
         Chars("CreateUserRequest.email", 255)},
    };
    for (const auto& c : cases) {
        // The body is cut to 200 characters because some cases carry long filler that would swamp
        // the log.
        SCOPED_TRACE(c.method + " " + c.path + " " + c.body.substr(0, 200));
        auto r = client_->Request(c.method, c.path, c.body, t.admin.Auth());
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(Cause(r), c.cause) << r.body;
        ExpectNoDatabaseText(r);
    }

    // An upload's name and part type are columns too.
    auto h = t.admin.Auth();
    // The boundary has to be the one that Multipart writes.
    h.emplace_back("Content-Type", "multipart/form-data; boundary=----bad");
    // The name is 191 + 4 = 195 characters against 190, and the type is 6 + 95 = 101 against 100.
    // The byte E9 opens a three-byte UTF-8 sequence, but a "." follows it, so the last name is not
    // valid text.
    struct Upload {
        std::string filename, content_type, error;
    } uploads[] = {
        {Long(191) + ".png", "image/png", "filename: at most 190 characters"},
        {"a.png", "image/" + Long(95), "content type: at most 100 characters"},
        {"caf\xE9.png", "image/png", "filename: not valid UTF-8 text"},
    };
    for (const auto& u : uploads) {
        auto r = client_->Post("/api/v1/files/upload", Multipart(u.filename, u.content_type), h);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(r.JsonBody().value("message", ""), "Validation failed") << r.body;
        // Here the reason arrives in the "error" field, under a general "Validation failed"
        // message.
        EXPECT_EQ(Cause(r), u.error) << r.body;
    }

    // Nothing of it was stored, and the order still reads as it was made.
    EXPECT_EQ(Text("SELECT count(*) FROM orders WHERE outlet_id = $1", {db::P(outlet)}), "2");
    // The one payment is the 10.00 from the setup. The refused amounts, 0.005 and 9.995 among
    // them, must not have been rounded and stored.
    EXPECT_EQ(
        Text("SELECT count(*) FROM payments p JOIN orders o ON o.id = p.order_id WHERE o.outlet_id = $1",
             {db::P(outlet)}),
        "1");
    // The columns come back joined by spaces, with "t" for the missing table number. A discount of
    // 0.00 and a total of 10.00 show that neither the refused updates nor the refused items
    // touched the order.
    EXPECT_EQ(OrderRow(open.id, "table_number IS NULL, status, discount_amount, total_amount"),
              "t pending 0.00 10.00");
    EXPECT_EQ(count("products"), products);
    EXPECT_EQ(count("files"), files);
    EXPECT_EQ(count("categories"), categories);
}

// Two decimals by value: trailing zeros are no decimals, and a tax rate keeps its column's four,
// rounding what lies beyond as the column does.
TEST_F(BadValuesTest, AmountsAreTakenByValue) {
    const auto& t = *tenant_;
    const Uuid outlet = Outlet(t), method = Method(t);
    auto sale = Open(outlet, {{Product(t, "10.00"), 1}});
    // Written as raw text because a JSON library would print the number as 1.5 and lose the zeros
    // this test is about.
    auto r = client_->Post("/api/v1/payments",
                           R"({"order_id":")" + sale.id.String() + R"(","payment_method_id":")" +
                               method.String() + R"(","amount":1.500})",
                           t.admin.Auth());
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Text("SELECT amount::text FROM payments WHERE order_id = $1", {db::P(sale.id)}), "1.50");
    r = client_->Put("/api/v1/outlets/" + outlet.String(), R"({"tax_rate":0.08875})", t.admin.Auth());
    EXPECT_EQ(r.status, 200) << r.body;
    // 0.08875 has five decimals, and the last 5 rounds the fourth up from 7 to 8, giving 0.0888.
    // An amount of money with too many decimals would have been refused instead.
    EXPECT_EQ(Text("SELECT tax_rate::text FROM outlets WHERE id = $1", {db::P(outlet)}), "0.0888");
}

// A refused create spends no order number; only a failed insert can, and not inside a keyed
// request, whose draw is rolled back with it.
TEST_F(BadValuesTest, RefusedCreatesSpendNoOrderNumber) {
    const auto& t = *tenant_;
    const Uuid outlet = Outlet(t), product = Product(t, "10.00"), other_product = Product(*other_, "1.00");
    // Fills in a product and a quantity unless the case gives its own, so a case states just what
    // is wrong. `more` adds headers after the admin's token.
    auto create = [&](OrderedJson line, OrderedJson extra = OrderedJson::object(), const Headers& more = {}) {
        if (!line.contains("product_id")) line["product_id"] = product.String();
        if (!line.contains("quantity")) line["quantity"] = 1;
        OrderedJson body = {
            {"outlet_id", outlet.String()}, {"order_type", "dine_in"}, {"order_items", {line}}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        auto h = t.admin.Auth();
        h.insert(h.end(), more.begin(), more.end());
        return client_->Post("/api/v1/orders", json::Dump(body), h);
    };
    auto number = [&](const HttpResponse& r) {
        auto d = Data(r);
        // A refused create has no data object and gives an empty string, which then fails the
        // comparison with a real number.
        return d.is_object() ? d["order_number"].get<std::string>() : std::string();
    };
    // Keeps everything up to and including the last slash, so that the six-digit counter can be
    // put behind it.
    auto month = [&](const std::string& n) { return n.substr(0, n.rfind('/') + 1); };
    const std::string first = number(create({}));
    ASSERT_FALSE(first.empty());
    const std::string prefix = month(first);
    // The requests run in the order written while the list is being built, before the first check.
    // Some fail at binding, such as the long note and 0.005, and others after it, such as the
    // unknown product, another tenant's product and the line total that is too large.
    for (const auto& r : {
             create({{"product_id", Uuid::NewV4().String()}}),
             create({{"product_id", other_product.String()}}),
             create({{"product_variant_id", Uuid::NewV4().String()}}),
             create({}, {{"table_number", Long(21)}}),
             create({{"notes", Long(501)}}),
             create({{"quantity", 20000000}}),
             create({{"unit_price", 0.005}}),
         })
        EXPECT_EQ(r.status, 500) << r.body;
    // The next number after the first, although seven creates failed in between, so a number is
    // drawn after these checks have passed.
    EXPECT_EQ(number(create({})), prefix + "000002");

    // The database refusing the insert itself: answered without its words, which go to the log.
    Sql("CREATE FUNCTION refuse_line() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.notes = 'refuse' THEN RAISE EXCEPTION 'refused by the database'; END IF; RETURN NEW; END $$");
    // It fires for each inserted line but raises only when the note is 'refuse', so other orders
    // still go through while it is in place.
    Sql("CREATE TRIGGER refuse_line BEFORE INSERT ON order_items FOR EACH ROW EXECUTE FUNCTION "
        "refuse_line()");
    // Has to start before the request, as the log line is written while the request is being
    // answered.
    CaptureStdout log;
    auto refused = create({{"notes", "refuse"}}, {}, {{"debug-id", "refused-insert"}});
    EXPECT_EQ(refused.status, 500) << refused.body;
    // The steps that failed are still named, and "database error" takes the place of the
    // database's message.
    EXPECT_EQ(Cause(refused), "failed to create order: failed to create order item: database error");
    ExpectNoDatabaseText(refused);
    // Keyed: the draw is part of the request's transaction and goes back with it.
    auto keyed = create({{"notes", "refuse"}}, {}, {{"Idempotency-Key", "refused-insert"}});
    EXPECT_EQ(keyed.status, 500) << keyed.body;
    ExpectNoDatabaseText(keyed);
    const std::string text = log.Text();
    // The words kept out of the answer have to be in the log, or the cause would be lost to
    // whoever runs the server.
    EXPECT_NE(text.find("refused by the database"), std::string::npos) << text;
    // P0001 is the code PostgreSQL gives to a plain RAISE EXCEPTION.
    EXPECT_NE(text.find("P0001"), std::string::npos) << text;
    EXPECT_NE(text.find("refused-insert"), std::string::npos) << text;
    // The trigger goes before the function, since PostgreSQL will not drop a function that a
    // trigger still uses.
    Sql("DROP TRIGGER refuse_line ON order_items");
    Sql("DROP FUNCTION refuse_line()");
    // The unkeyed insert's number was drawn before it failed (000003); the keyed one's was not.
    EXPECT_EQ(number(create({})), prefix + "000004");
    // The three stored orders are 000001, 000002 and 000004; the failed inserts left no order
    // without its lines.
    EXPECT_EQ(Text("SELECT count(*) FROM orders WHERE outlet_id = $1", {db::P(outlet)}), "3");
}

// Text the database cannot take in a query string is its refusal too: answered without its words.
TEST_F(BadValuesTest, QueryTextTheDatabaseRefusesIsAnsweredWithoutItsWords) {
    // FF occurs nowhere in UTF-8, and C3 needs a continuation byte after it, where 28 is an
    // opening parenthesis. Both are plain bytes once the query string is decoded.
    for (const char* path : {"/api/v1/orders?search=%FF", "/api/v1/customers?search=%C3%28"}) {
        auto r = client_->Get(path, tenant_->admin.Auth());
        // The exact status is left open, as the two routes need not agree on it; what counts is a
        // refusal without the database's text.
        EXPECT_GE(r.status, 400) << path << " " << r.body;
        ExpectNoDatabaseText(r);
    }
}

// Every sized column of the schema is known, with its size, to the field table of its record.
TEST_F(BadValuesTest, FieldTablesKnowEveryColumnSize) {
    std::map<std::string, std::map<std::string, uint32_t>> known;
    // The record type is passed as an empty std::type_identity, so the lambda can deduce E without
    // building a record.
    auto add = [&]<class E>(const std::string& table, std::type_identity<E>) {
        // Unpacks the table of fields and visits each one. A field is noted if it is a column and
        // has a character limit; a limit of 0 means it has none. Both branches are cast to void so
        // that the conditional has one type.
        std::apply(
            [&](const auto&... f) {
                ((f.IsColumn() && f.chars > 0 ? void(known[table][std::string(f.Column())] = f.chars)
                                              : void()),
                 ...);
            },
            binding::Contract<E>::kFields);
    };
    // The names have to match the schema's table names. A new record with sized columns needs its
    // own line here, as tables that are not named are left out of the comparison.
    add("organizations", std::type_identity<entities::Organization>{});
    add("outlets", std::type_identity<entities::Outlet>{});
    add("users", std::type_identity<entities::User>{});
    add("categories", std::type_identity<entities::Category>{});
    add("products", std::type_identity<entities::Product>{});
    add("product_variants", std::type_identity<entities::ProductVariant>{});
    add("customers", std::type_identity<entities::Customer>{});
    add("files", std::type_identity<entities::File>{});
    add("orders", std::type_identity<entities::Order>{});
    add("order_items", std::type_identity<entities::OrderItem>{});
    add("payments", std::type_identity<entities::Payment>{});
    add("outlet_settings", std::type_identity<entities::OutletSetting>{});
    add("payment_methods", std::type_identity<entities::PaymentMethod>{});
    auto rows =
        Sql("SELECT table_name::text, column_name::text, character_maximum_length::int FROM "
            "information_schema.columns "
            "WHERE table_schema = 'public' AND data_type = 'character varying' ORDER BY 1, 2");
    // Built in the same shape as `known`, so that one comparison finds a size that differs and a
    // column missing on either side.
    std::map<std::string, std::map<std::string, uint32_t>> schema;
    for (int i = 0; i < rows.Size(); ++i)
        if (known.contains(rows[i].String(0)))
            schema[rows[i].String(0)][rows[i].String(1)] = static_cast<uint32_t>(rows[i].Int(2));
    // Two empty maps would be equal, so this makes sure that there was something to compare.
    EXPECT_FALSE(schema.empty());
    EXPECT_EQ(known, schema);
}

}  // namespace
}  // namespace pos::testing
