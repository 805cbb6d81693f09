// The reports through HTTP over a small history of sales written straight into the tables at
// known times: the figures of each report, what voided and refunded orders count for, the
// inclusive ends of a range, the groupings, the query checks, and another organization's outlet.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using catalog::Data;
using catalog::ExpectError;

namespace {

// A history of eight orders over four days around day 0 (times in UTC):
//   O8 day -1 23:00 completed, paid in cash on day 0 at 01:00 (so only its payment is in range)
//   O1 day 0 09:15 completed, Coffee x2 + Cake, paid 11.00 cash
//   O2 day 0 10:45 completed, discount 1.00, Cake, paid 2.00 card + 2.50 cash
//   O3 day 0 14:00 completed and refunded, second outlet, Coffee x4, its card payment refunded
//   O4 day 1 10:00 voided after 3.00 in cash
//   O7 day 1 12:00 completed but only part paid (3.00 card)
//   O5 day 2 00:00 exactly, pending, unpaid
//   O6 day 2 08:00 completed, paid 7.70 cash (after a range ending at day 2's midnight)
struct Line {
    int product;  // 0 Coffee, 1 Cake
    int quantity;
    // Amounts are kept as decimal text and cast to numeric in SQL, so no binary rounding enters
    // the stored figures.
    const char* unit_price;
    const char* unit_cost;
};
// A payment has its own day and time, apart from its order's. O8 depends on this: sold on day -1,
// paid on day 0.
struct Pay {
    int method;  // 0 Cash, 1 Card
    const char* amount;
    const char* status;
    int day;
    const char* time;
};
// One order with its lines and payments. The totals are written out by hand and stored as given;
// nothing derives them from the lines, so a changed line needs its subtotal, tax, total and cost
// changed with it.
struct Sale {
    int day;
    const char* time;
    bool second_outlet;
    const char* status;
    const char* payment_status;
    bool is_void, is_refund;
    const char *subtotal, *tax, *discount, *total, *cost;
    // Otherwise 1 to 3, an index into the customers array of SeedHistory. A higher number would
    // read past that array's end.
    int customer;  // 0: none
    std::vector<Line> lines;
    std::vector<Pay> payments;
};

// The entries stand in order of time, not of their O numbers: O8, O1, O2, O3, O4, O7, O5, O6. The
// expected figures in the tests below are worked out from these rows, so a change to one amount
// here moves several of them.
const std::vector<Sale>& History() {
    static const std::vector<Sale> sales = {
        {-1,
         "23:00",
         false,
         "completed",
         "completed",
         false,
         false,
         "2.00",
         "0.20",
         "0",
         "2.20",
         "0.50",
         0,
         {{1, 1, "2.00", "0.50"}},
         {{0, "2.20", "completed", 0, "01:00"}}},
        {0,
         "09:15",
         false,
         "completed",
         "completed",
         false,
         false,
         "10.00",
         "1.00",
         "0",
         "11.00",
         "4.00",
         1,
         {{0, 2, "3.00", "1.00"}, {1, 1, "4.00", "2.00"}},
         {{0, "11.00", "completed", 0, "09:20"}}},
        {0,
         "10:45",
         false,
         "completed",
         "completed",
         false,
         false,
         "5.00",
         "0.50",
         "1.00",
         "4.50",
         "1.00",
         1,
         {{1, 1, "5.00", "1.00"}},
         {{1, "2.00", "completed", 0, "10:50"}, {0, "2.50", "completed", 0, "10:51"}}},
        {0,
         "14:00",
         true,
         "completed",
         "completed",
         false,
         true,
         "20.00",
         "2.00",
         "0",
         "22.00",
         "8.00",
         2,
         {{0, 4, "5.00", "2.00"}},
         {{1, "22.00", "refunded", 0, "14:05"}}},
        {1,
         "10:00",
         false,
         "cancelled",
         "partial-refunded",
         true,
         false,
         "8.00",
         "0.80",
         "0",
         "8.80",
         "3.00",
         3,
         {{1, 2, "4.00", "1.50"}},
         {{0, "3.00", "completed", 1, "10:05"}}},
        {1,
         "12:00",
         false,
         "completed",
         "partial-refunded",
         false,
         false,
         "6.00",
         "0.60",
         "0",
         "6.60",
         "2.00",
         1,
         {{0, 2, "3.00", "1.00"}},
         {{1, "3.00", "completed", 1, "12:01"}}},
        {2,
         "00:00",
         false,
         "pending",
         "pending",
         false,
         false,
         "3.00",
         "0.30",
         "0",
         "3.30",
         "1.00",
         0,
         {{0, 1, "3.00", "1.00"}},
         {}},
        {2,
         "08:00",
         false,
         "completed",
         "completed",
         false,
         false,
         "7.00",
         "0.70",
         "0",
         "7.70",
         "2.00",
         0,
         {{1, 1, "7.00", "2.00"}},
         {{0, "7.70", "completed", 2, "08:05"}}},
    };
    return sales;
}

// Runs one statement on the server's own pool. A failure is reported with its SQL through EXPECT,
// which does not stop the caller: seeding goes on with empty rows, so the first reported error is
// the one to read.
db::Rows Sql(TestServer& server, const std::string& sql, const db::Params& params = {}) {
    auto r = server.Pool().ExecWrite(sql, params);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message()) << "\n" << sql;
    return r ? std::move(*r) : db::Rows{};
}

// "DD-MM-YYYY" of a day counted from today (UTC).
std::string DayFromToday(int days) {
    // Whole days of 86400 seconds are enough because the result is read back in UTC, which has no
    // daylight-saving shifts. Negative counts give past days.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm utc{};
    gmtime_r(&t, &utc);
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    return fmt::format("{:02d}-{:02d}-{:04d}", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
}

// "YYYY-MM-DD" of the same day, as the database reads it.
std::string IsoDay(const std::string& dmy) {
    // For "10-03-2025" the pieces are "2025" at 6, "03" at 3 and "10" at 0, giving "2025-03-10".
    // The positions rely on two-digit days and months, which DayFromToday pads with zeros.
    return dmy.substr(6, 4) + "-" + dmy.substr(3, 2) + "-" + dmy.substr(0, 2);
}

// The history above for one tenant, day 0 being `day0` ("YYYY-MM-DD"); returns its second outlet.
Uuid SeedHistory(TestServer& server, const SeededTenant& t, const std::string& day0) {
    const Uuid second = SeedOutlet(server, t.organization_id);
    // products and categories are indexed by Line::product and methods by Pay::method. customers
    // has four places so that Sale::customer can index it directly; place 0 stays unfilled because
    // 0 means no customer.
    Uuid products[2], categories[2], methods[2], customers[4];
    const char* product_names[] = {"Coffee", "Cake"};
    const char* category_names[] = {"Drinks", "Food"};
    // Each pass makes one matching set: 0 is Drinks, Coffee and Cash, 1 is Food, Cake and Card.
    // The category goes in before the product that refers to it.
    for (int i = 0; i < 2; ++i) {
        categories[i] = Uuid::NewV4();
        products[i] = Uuid::NewV4();
        methods[i] = Uuid::NewV4();
        Sql(server, "INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, $3)",
            {db::P(categories[i]), db::P(t.organization_id), db::P(category_names[i])});
        // The list price is 1 for both products, unlike any unit price in the history. A report
        // that took its revenue from the product rather than from the order lines would therefore
        // show wrong figures.
        Sql(server,
            "INSERT INTO products (id, organization_id, category_id, name, price) VALUES ($1, $2, $3, $4, 1)",
            {db::P(products[i]), db::P(t.organization_id), db::P(categories[i]), db::P(product_names[i])});
        Sql(server, "INSERT INTO payment_methods (id, organization_id, name, type) VALUES ($1, $2, $3, $4)",
            {db::P(methods[i]), db::P(t.organization_id), db::P(i == 0 ? "Cash" : "Card"),
             db::P(i == 0 ? "cash" : "card")});
    }
    // Starts at 1 to match the numbering of Sale::customer.
    for (int i = 1; i < 4; ++i) {
        customers[i] = Uuid::NewV4();
        Sql(server, "INSERT INTO customers (id, organization_id, name) VALUES ($1, $2, $3)",
            {db::P(customers[i]), db::P(t.organization_id), db::P(fmt::format("Customer {}", i))});
    }
    // Adding an int to a date moves it by days, and adding a time makes a timestamp, which AT TIME
    // ZONE then reads as UTC whatever the session's zone. Day 0 of 2025-03-10 with 2 and "08:00"
    // gives 2025-03-12 08:00 UTC. Both statements that use this text must keep $1 to $3 for the
    // day, the offset and the time.
    const std::string at = "(($1::date + $2::int) + $3::time) AT TIME ZONE 'UTC'";
    for (const auto& s : History()) {
        // The id is made here rather than by the database, because the lines and payments below
        // refer to it. It also goes into the order number, which keeps numbers distinct between
        // tenants and repeated seedings.
        Uuid order = Uuid::NewV4();
        Sql(server,
            "INSERT INTO orders (id, organization_id, outlet_id, user_id, customer_id, order_number, "
            "order_type, "
            "status, payment_status, is_void, is_refund, subtotal, tax_amount, discount_amount, "
            "total_amount, "
            "total_cost, created_at) VALUES ($4, $5, $6, $7, $8, $9, 'dine_in', $10, $11, $12, $13, $14, "
            "$15, $16, "
            "$17, $18, " +
                at + ")",
            {db::P(day0), db::P(s.day), db::P(s.time), db::P(order), db::P(t.organization_id),
             db::P(s.second_outlet ? second : t.outlet_id), db::P(t.admin.id),
             s.customer ? db::P(customers[s.customer]) : db::Null(), db::P("A-" + order.String()),
             db::P(s.status), db::P(s.payment_status), db::P(s.is_void), db::P(s.is_refund),
             db::P(s.subtotal), db::P(s.tax), db::P(s.discount), db::P(s.total), db::P(s.cost)});
        // The database multiplies out the line totals: two Coffees at 3.00 costing 1.00 store a
        // total_price of 6.00 and a total_cost of 2.00. $3 and $5 carry explicit casts, as does $4
        // in the product, so the parameter types are settled.
        for (const auto& l : s.lines)
            Sql(server,
                "INSERT INTO order_items (order_id, product_id, quantity, unit_price, total_price, "
                "unit_cost, "
                "total_cost) VALUES ($1, $2, $3::int, $4::numeric, $3::int * $4::numeric, $5::numeric, "
                "$3::int * $5::numeric)",
                {db::P(order), db::P(products[l.product]), db::P(l.quantity), db::P(l.unit_price),
                 db::P(l.unit_cost)});
        // The offset is again counted from day 0, not from the order's day: O8's payment has 0
        // although its order has -1. An order with no payments, such as O5, simply adds no rows.
        for (const auto& p : s.payments)
            Sql(server,
                "INSERT INTO payments (order_id, payment_method_id, amount, status, created_at) VALUES "
                "($4, $5, $6, $7, " +
                    at + ")",
                {db::P(day0), db::P(p.day), db::P(p.time), db::P(order), db::P(methods[p.method]),
                 db::P(p.amount), db::P(p.status)});
    }
    // Only O3 was sold in this outlet, so a report narrowed to it must show that one order.
    return second;
}

// All tests share one seeded history and only read it. A test that needs other dates seeds a
// tenant of its own, as the dashboard test does, so that the figures the others expect stay put.
class AnalyticsTest : public TenantSuite<AnalyticsTest> {
protected:
    // This hides the base's function of the same name, so the base must be called by hand, and
    // first: the server and both tenants are used straight after it.
    static void SetUpTestSuite() {
        TenantSuite::SetUpTestSuite();
        second_outlet_ = SeedHistory(*server_, *tenant_, "2025-03-10");
        SeedHistory(*server_, *other_, "2025-03-10");  // the same sales, another organization
    }

    // The default argument is evaluated at each call, so tenant_ is read when a test runs, after
    // the suite has been set up. Passing another tenant changes both the credentials and whose
    // figures come back.
    HttpResponse Get(const std::string& report, const std::string& query, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/analytics/" + report + "?" + query, t.admin.Auth());
    }
    // The main range: day 0 to day 2, both midnights included.
    static constexpr const char* kRange = "date_from=10-03-2025&date_to=12-03-2025";

    inline static Uuid second_outlet_;
};

// net_sales is the total less tax and less discount: on day 0, 37.5 - 3.5 - 1 = 33. The order
// totals already have the discount taken off, so it counts twice here; the subtotals less one
// discount would give 34.
TEST_F(AnalyticsTest, SalesCountEachOrderOnceAndLeaveVoidedOrdersOut) {
    auto d = Data(Get("sales", kRange));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["organization_id"], tenant_->organization_id.String());
    EXPECT_TRUE(d.contains("outlet_id") && d["outlet_id"].is_null());
    EXPECT_EQ(d["date_from"], "2025-03-10T00:00:00Z");
    EXPECT_EQ(d["date_to"], "2025-03-12T00:00:00Z");
    EXPECT_EQ(d["group_by"], "day");
    // Day 0: O1 (three units), O2 and the refunded O3; day 1: O7 (O4 is voided); day 2: O5 at the
    // range's last instant. O6 comes after it, O8 before the range.
    EXPECT_EQ(d["data"], Json::parse(R"([
        {"date":"2025-03-10T00:00:00Z","sales":37.5,"orders":3,"items":8,"tax":3.5,"discount":1,"net_sales":33},
        {"date":"2025-03-11T00:00:00Z","sales":6.6,"orders":1,"items":2,"tax":0.6,"discount":0,"net_sales":6},
        {"date":"2025-03-12T00:00:00Z","sales":3.3,"orders":1,"items":1,"tax":0.3,"discount":0,"net_sales":3}])"));
    // The summary adds up the buckets: 37.5 + 6.6 + 3.3 = 47.4 over 5 orders, an average of 9.48,
    // and 47.4 - 4.4 - 1 = 42 net. With the voided O4 it would be 56.2 over 6.
    EXPECT_EQ(d["summary"], Json::parse(R"({"total_sales":47.4,"total_orders":5,"total_items":11,
        "average_order_value":9.48,"total_tax":4.4,"total_discount":1,"net_sales":42})"));
}

TEST_F(AnalyticsTest, SalesBucketsFollowTheGroupingWord) {
    struct Case {
        std::string group_by;
        std::vector<std::pair<std::string, double>> buckets;  // date, sales
    };
    // A bucket is named by its start and appears only if something was sold in it: the range spans
    // 48 hours, yet grouping by hour gives five. The month bucket starts on 1 March, before the
    // range itself.
    const std::vector<Case> cases = {
        {"hour",
         {{"2025-03-10T09:00:00Z", 11},
          {"2025-03-10T10:00:00Z", 4.5},
          {"2025-03-10T14:00:00Z", 22},
          {"2025-03-11T12:00:00Z", 6.6},
          {"2025-03-12T00:00:00Z", 3.3}}},
        {"day",
         {{"2025-03-10T00:00:00Z", 37.5}, {"2025-03-11T00:00:00Z", 6.6}, {"2025-03-12T00:00:00Z", 3.3}}},
        {"week", {{"2025-03-10T00:00:00Z", 47.4}}},  // a Monday
        {"month", {{"2025-03-01T00:00:00Z", 47.4}}},
        {"", {{"2025-03-10T00:00:00Z", 37.5}, {"2025-03-11T00:00:00Z", 6.6}, {"2025-03-12T00:00:00Z", 3.3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group_by);
        auto d = Data(Get("sales", std::string(kRange) + "&group_by=" + c.group_by));
        ASSERT_TRUE(d.is_object());
        // An empty word is taken as "day", and the answer names the grouping that was used, not
        // the text that was sent. Profit-loss refuses the same empty word, as the query checks
        // show.
        EXPECT_EQ(d["group_by"], c.group_by.empty() ? "day" : c.group_by);
        // The sizes must agree before the loop, since it indexes the answer by the expected count.
        ASSERT_EQ(d["data"].size(), c.buckets.size()) << d["data"];
        for (size_t i = 0; i < c.buckets.size(); ++i) {
            EXPECT_EQ(d["data"][i]["date"], c.buckets[i].first);
            EXPECT_EQ(d["data"][i]["sales"], c.buckets[i].second);
        }
    }
}

// A date means its midnight, not the whole day. An end date of 12 March therefore takes in O5 at
// 00:00 and leaves out O6 at 08:00 the same day, and equal ends are a valid range.
TEST_F(AnalyticsTest, RangeEndsAreIncludedAndEqualDatesCoverOneInstant) {
    // Only O5, created exactly at the midnight both ends name.
    auto d = Data(Get("sales", "date_from=12-03-2025&date_to=12-03-2025"));
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["data"].size(), 1u) << d;
    EXPECT_EQ(d["data"][0]["sales"], 3.3);
    // One outlet: only the refunded O3 was sold in the second one.
    d = Data(Get("sales", std::string(kRange) + "&outlet_id=" + second_outlet_.String()));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["outlet_id"], second_outlet_.String());
    // O3's refund does not take it out of the sales report; its full 22.00 still counts.
    EXPECT_EQ(d["summary"]["total_sales"], 22);
    EXPECT_EQ(d["summary"]["total_orders"], 1);
}

// Revenue comes from the order lines, before tax and order discounts. Coffee is 6 + 20 + 6 + 3 =
// 35 from 2 + 4 + 2 + 1 = 9 units, Cake 4 + 5 = 9 from 2 units. O4 would have raised Cake to 17.
TEST_F(AnalyticsTest, TopProductsRankByRevenueWithoutVoidedOrders) {
    auto d = Data(Get("products", std::string(kRange) + "&limit=100"));
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["data"].size(), 2u) << d;
    const auto& coffee = d["data"][0];  // O1, the refunded O3, O7 and O5
    EXPECT_EQ(coffee["product_name"], "Coffee");
    EXPECT_EQ(coffee["category_name"], "Drinks");
    EXPECT_EQ(coffee["quantity_sold"], 9);
    EXPECT_EQ(coffee["revenue"], 35);
    // The average is revenue over units, about 3.89. Averaging the four lines' unit prices of 3,
    // 5, 3 and 3 would give 3.5 instead.
    EXPECT_NEAR(coffee["average_price"].get<double>(), 35.0 / 9, 1e-9);
    EXPECT_EQ(coffee["order_count"], 4);
    const auto& cake = d["data"][1];  // O1 and O2; the voided O4's two are left out
    EXPECT_EQ(cake["product_name"], "Cake");
    EXPECT_EQ(cake["category_name"], "Food");
    EXPECT_EQ(cake["quantity_sold"], 2);
    EXPECT_EQ(cake["revenue"], 9);
    EXPECT_EQ(cake["average_price"], 4.5);
    EXPECT_EQ(cake["order_count"], 2);
    EXPECT_FALSE(d.contains("group_by"));

    // With room for one product, the one with the higher revenue must stay, so the limit is
    // applied after the ranking.
    d = Data(Get("products", std::string(kRange) + "&limit=1"));
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["data"].size(), 1u);
    EXPECT_EQ(d["data"][0]["product_name"], "Coffee");
}

// Each payment is judged by its own status and time, not by its order's. Cash is 11 + 2.50 + 3 +
// 2.20 = 18.7 and card 2 + 3 = 5. O8 counts although its order is before the range, and O4
// although it is voided.
TEST_F(AnalyticsTest, PaymentMethodsCountCompletedPaymentsByTheirOwnTime) {
    // Cash: O1, O2's second part, the voided O4's 3.00 and O8's payment of day 0; card: O2's first
    // part and O7. O3's refunded payment and O6's, after the range, are out.
    auto d = Data(Get("payment-methods", kRange));
    ASSERT_TRUE(d.is_object());
    EXPECT_FALSE(d.contains("outlet_id"));
    EXPECT_EQ(d["group_by"], "day");
    EXPECT_EQ(d["summary"]["total_amount"], 23.7);
    // The total is the methods' order counts added up, 4 + 2. Only five different orders are
    // behind it: O1, O2, O4, O7 and O8.
    EXPECT_EQ(d["summary"]["total_orders"], 6);  // O2, paid both ways, counts in each method
    EXPECT_EQ(d["summary"]["total_payments"], 6);
    EXPECT_EQ(d["summary"]["average_order_value"], 23.7 / 6);  // not rounded
    ASSERT_EQ(d["data"].size(), 2u) << d;
    const auto& cash = d["data"][0];
    EXPECT_EQ(cash["payment_method_name"], "Cash");
    EXPECT_EQ(cash["payment_method_type"], "cash");
    EXPECT_EQ(cash["total_amount"], 18.7);
    EXPECT_EQ(cash["order_count"], 4);
    EXPECT_EQ(cash["payment_count"], 4);
    // Shares are taken of the amount over all methods, here about 78.9, and card has the remaining
    // 21.1 or so. They are compared as doubles because the division has no exact decimal result.
    EXPECT_DOUBLE_EQ(cash["percentage"].get<double>(), 18.7 / 23.7 * 100);
    const auto& card = d["data"][1];
    EXPECT_EQ(card["payment_method_name"], "Card");
    EXPECT_EQ(card["total_amount"], 5);
    EXPECT_EQ(card["order_count"], 2);
    EXPECT_EQ(card["payment_count"], 2);
    EXPECT_DOUBLE_EQ(card["percentage"].get<double>(), 5 / 23.7 * 100);
    // Only the echoed word is checked here; the rows of this report are per method, not per date.
    EXPECT_EQ(Data(Get("payment-methods", std::string(kRange) + "&group_by=week"))["group_by"], "week");
}

// Revenue is the order totals with tax included, 11 + 4.50 = 15.5, and cost is 4 + 1 = 5, so the
// gross profit is 10.5. An order has to pass on all counts: completed, fully paid, not voided and
// not refunded. O7 fails on payment alone.
TEST_F(AnalyticsTest, ProfitAndLossTakeOnlyCompletedFullyPaidOrders) {
    // O1 and O2: O3 is refunded, O4 voided, O5 pending and O7 not fully paid.
    auto d = Data(Get("profit-loss", std::string(kRange) + "&group_by=hour"));
    ASSERT_TRUE(d.is_object());
    const auto& s = d["summary"];
    EXPECT_EQ(s["total_revenue"], 15.5);
    EXPECT_EQ(s["total_cost"], 5);
    EXPECT_EQ(s["gross_profit"], 10.5);
    EXPECT_NEAR(s["gross_profit_margin"].get<double>(), 10.5 / 15.5 * 100, 1e-9);
    EXPECT_EQ(s["total_tax"], 1.5);
    EXPECT_EQ(s["total_discount"], 1);
    // 10.5 - 1 = 9.5. The tax is reported beside it but not subtracted.
    EXPECT_EQ(s["net_profit"], 9.5);  // the discount taken off once more
    EXPECT_NEAR(s["net_profit_margin"].get<double>(), 9.5 / 15.5 * 100, 1e-9);
    EXPECT_EQ(s["total_orders"], 2);
    // Taken from the net profit, 9.5 / 2, whereas the ratio below is gross profit over cost, 10.5
    // / 5 * 100 = 210.
    EXPECT_EQ(s["average_profit"], 4.75);
    EXPECT_EQ(s["profitability_ratio"], 210);
    ASSERT_EQ(d["data"].size(), 2u) << d;
    EXPECT_EQ(d["data"][0]["date"], "2025-03-10T09:00:00Z");
    EXPECT_EQ(d["data"][0]["revenue"], 11);
    // O1 alone: 11 - 4 with no discount.
    EXPECT_EQ(d["data"][0]["net_profit"], 7);
    EXPECT_EQ(d["data"][1]["date"], "2025-03-10T10:00:00Z");
    EXPECT_EQ(d["data"][1]["orders"], 1);
    // Ranked by gross profit: Cake 9.00 - 3.00, Coffee 6.00 - 2.00.
    ASSERT_EQ(d["product_data"].size(), 2u);
    // The product figures come from the lines, without tax or order discount, so they do not add
    // up to the summary: 9 + 6 = 15 of revenue here against 15.5 there, and 6 + 4 = 10 of gross
    // profit against 10.5.
    const auto& cake = d["product_data"][0];
    EXPECT_EQ(cake["product_name"], "Cake");
    EXPECT_EQ(cake["category_name"], "Food");
    EXPECT_EQ(cake["quantity_sold"], 2);
    EXPECT_EQ(cake["revenue"], 9);
    EXPECT_EQ(cake["cost"], 3);
    EXPECT_EQ(cake["gross_profit"], 6);
    EXPECT_NEAR(cake["gross_profit_margin"].get<double>(), 6.0 / 9 * 100, 1e-9);
    EXPECT_EQ(cake["average_price"], 4.5);
    EXPECT_EQ(cake["average_cost"], 1.5);
    EXPECT_EQ(cake["profit_per_unit"], 3);
    EXPECT_EQ(d["product_data"][1]["product_name"], "Coffee");
    EXPECT_EQ(d["product_data"][1]["gross_profit"], 4);

    // By day the bucket is a truncated timestamp of its own.
    d = Data(Get("profit-loss", kRange + std::string("&group_by=day")));
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["data"].size(), 1u);
    EXPECT_EQ(d["data"][0]["date"], "2025-03-10T00:00:00Z");
    EXPECT_EQ(d["data"][0]["orders"], 2);
}

// The other organization's outlet has sales of the same amounts at the same times, so the zeros
// show that the caller's organization still limits the query when an outlet is named. Without
// rows, three reports answer null for data while profit-loss answers empty arrays, and clients can
// tell the two apart.
TEST_F(AnalyticsTest, EmptyRangesAndForeignOutletsGiveEmptyFigures) {
    struct Case {
        std::string name, query;
    };
    const std::vector<Case> cases = {
        {"a range without sales", "date_from=01-01-2024&date_to=31-01-2024"},
        {"another organization's outlet", std::string(kRange) + "&outlet_id=" + other_->outlet_id.String()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sales = Data(Get("sales", c.query));
        ASSERT_TRUE(sales.is_object());
        EXPECT_TRUE(sales["data"].is_null());
        EXPECT_EQ(sales["summary"]["total_sales"], 0);
        EXPECT_EQ(sales["summary"]["average_order_value"], 0);
        auto products = Data(Get("products", c.query));
        ASSERT_TRUE(products.is_object());
        EXPECT_TRUE(products["data"].is_null());
        auto methods = Data(Get("payment-methods", c.query));
        ASSERT_TRUE(methods.is_object());
        EXPECT_TRUE(methods["data"].is_null());
        EXPECT_EQ(methods["summary"]["total_amount"], 0);
        EXPECT_EQ(methods["summary"]["average_order_value"], 0);
        auto pl = Data(Get("profit-loss", c.query + "&group_by=day"));
        ASSERT_TRUE(pl.is_object());
        EXPECT_EQ(pl["data"], Json::array());
        EXPECT_EQ(pl["product_data"], Json::array());
        // Margins, averages and the ratio are in this summary too, so their division by zero
        // revenue, cost or orders has to come out as 0.
        for (const auto& [key, value] : pl["summary"].items()) EXPECT_EQ(value, 0) << key;
    }
}

TEST_F(AnalyticsTest, DashboardGathersTheRangeAndTheLastSevenDays) {
    // A tenant of its own whose day 2 is today, as the recent sales end at the range's end.
    auto t = SeedTenant(*server_);
    // The dates are worked out from the current day because the recent sales look back from now,
    // which fixed dates could not follow. Day 0 is two days ago, so that day 2 is today.
    const std::string today = DayFromToday(0), day0 = DayFromToday(-2), day_before = DayFromToday(-3);
    SeedHistory(*server_, t, IsoDay(day0));
    auto d = Data(Get("dashboard", "date_from=" + day0 + "&date_to=" + today, t));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["organization_id"], t.organization_id.String());
    EXPECT_EQ(d["date_from"], IsoDay(day0) + "T00:00:00Z");
    // O1, O2, O3, O5 and O7 sold; the voided O4 counts for its customer and as voided.
    EXPECT_EQ(d["overview"], Json::parse(R"({"total_sales":47.4,"total_orders":5,"average_order_value":9.48,
        "total_customers":3,"voided_orders":1,"refunded_orders":1})"));
    ASSERT_EQ(d["top_products"].size(), 2u) << d;
    // The range covers day 0 to day 2 as in the other tests, so the product and payment figures
    // are the same as theirs.
    EXPECT_EQ(d["top_products"][0]["product_name"], "Coffee");
    EXPECT_EQ(d["top_products"][0]["revenue"], 35);
    ASSERT_EQ(d["payment_methods"].size(), 2u) << d;
    EXPECT_EQ(d["payment_methods"][0]["payment_method_name"], "Cash");
    EXPECT_EQ(d["payment_methods"][0]["total_amount"], 18.7);
    EXPECT_DOUBLE_EQ(d["payment_methods"][0]["percentage"].get<double>(), 18.7 / 23.7 * 100);
    // Daily, from seven days ago: O8 of the day before day 0 is in, O6 after today's midnight out.
    ASSERT_EQ(d["recent_sales"].size(), 4u) << d;
    // The first row is O8's 2.20, which the overview's 47.4 leaves out: recent sales have a start
    // of their own, earlier than the requested date_from. Days without sales are absent, hence
    // four rows and not one for each day.
    const std::vector<std::pair<std::string, double>> recent = {
        {day_before, 2.2}, {day0, 37.5}, {DayFromToday(-1), 6.6}, {today, 3.3}};
    for (size_t i = 0; i < recent.size(); ++i) {
        EXPECT_EQ(d["recent_sales"][i]["date"], IsoDay(recent[i].first) + "T00:00:00Z");
        EXPECT_EQ(d["recent_sales"][i]["sales"], recent[i].second);
    }
}

// The reports differ in how they refuse. An unreadable date counts as missing for sales but is
// named as a parse failure by profit-loss. A bad UUID or a limit that is no number is
// invalid_request, while a readable value outside the allowed set is internal_error.
TEST_F(AnalyticsTest, QueryChecksAnswerWithTheirMessages) {
    struct Case {
        std::string report, query, code, operation, cause;
    };
    const std::string range(kRange);
    // Grouping words are case-sensitive, so "Day" is refused, and an empty limit fails the range
    // check like 0. The dashboard refuses the main range itself: its recent sales start seven days
    // before now, which is after 12 March 2025.
    const std::vector<Case> cases = {
        {"sales", "date_from=2025-03-10&date_to=12-03-2025", "internal_error", "GetSalesAnalytics",
         "validation error: date_from is required"},
        {"sales", "date_from=10-03-2025", "internal_error", "GetSalesAnalytics",
         "validation error: date_to is required"},
        {"sales", "date_from=13-03-2025&date_to=12-03-2025", "internal_error", "GetSalesAnalytics",
         "validation error: date_from cannot be after date_to"},
        {"sales", range + "&group_by=year", "internal_error", "GetSalesAnalytics",
         "validation error: invalid group_by value: year"},
        {"sales", range + "&outlet_id=nope", "invalid_request", "GetSalesAnalytics",
         "invalid UUID length: 4"},
        {"payment-methods", range + "&group_by=Day", "internal_error", "GetPaymentMethodAnalytics",
         "validation error: invalid group_by value: Day"},
        {"payment-methods", range + "&organization_id=abc", "invalid_request", "GetPaymentMethodAnalytics",
         "invalid UUID length: 3"},
        {"products", range + "&limit=0", "internal_error", "GetProductAnalytics",
         "validation error: limit must be between 1 and 100"},
        {"products", range + "&limit=", "internal_error", "GetProductAnalytics",
         "validation error: limit must be between 1 and 100"},
        {"products", range + "&limit=101", "internal_error", "GetProductAnalytics",
         "validation error: limit must be between 1 and 100"},
        {"products", range + "&limit=ten", "invalid_request", "GetProductAnalytics",
         "strconv.ParseInt: parsing \"ten\": invalid syntax"},
        {"dashboard", "date_to=12-03-2025", "internal_error", "GetDashboardAnalytics",
         "validation error: date_from is required"},
        {"dashboard", range, "internal_error", "GetDashboardAnalytics",
         "failed to get dashboard analytics: failed to get recent sales: date_from cannot be after date_to"},
        {"profit-loss", "date_from=2025-03-10&date_to=12-03-2025", "invalid_request",
         "GetProfitLossAnalytics",
         "invalid date_from format: parsing time \"2025-03-10\" as \"02-01-2006\": cannot parse \"25-03-10\" "
         "as \"-\""},
        {"profit-loss", "date_from=10-03-2025&date_to=31-02-2025", "invalid_request",
         "GetProfitLossAnalytics", "invalid date_to format: parsing time \"31-02-2025\": day out of range"},
        {"profit-loss", range + "&group_by=year", "internal_error", "GetProfitLossAnalytics",
         "validation error: invalid group_by value, must be one of: hour, day, week, month"},
        {"profit-loss", range + "&group_by=", "internal_error", "GetProfitLossAnalytics",
         "validation error: invalid group_by value, must be one of: hour, day, week, month"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report + "?" + c.query);
        // The status is 500 for each case, whatever its code, so the code, operation and cause are
        // what tell the failures apart.
        ExpectError(Get(c.report, c.query), 500, c.code, "AnalyticsHandler::" + c.operation, c.cause);
    }
}

// A well-formed foreign organization_id is neither refused nor followed; the caller's own
// organization is used instead.
TEST_F(AnalyticsTest, AClientsOrganizationNeverWidensTheReport) {
    auto d = Data(
        Get("payment-methods", std::string(kRange) + "&organization_id=" + other_->organization_id.String()));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["organization_id"], tenant_->organization_id.String());
    // Both organizations hold the same history, so this amount would be 23.7 for either one, and
    // the id above is what tells them apart. The amount catches the two being added together,
    // which would give 47.4.
    EXPECT_EQ(d["summary"]["total_amount"], 23.7);
}

}  // namespace
