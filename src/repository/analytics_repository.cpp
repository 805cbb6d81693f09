/*
 * Builds the sales, product, payment, profit and dashboard reports as single SQL statements and
 * reads their rows into entities. Each statement function starts from ScopeOf, adds its own
 * conditions, and prefixes the text with SpanTag so that plans are shared only between ranges of
 * similar size. The simple reports send one statement through Run, while profit and loss and the
 * dashboard send several together with ExecAll and pick the results by position. The order in
 * which those statements are pushed is therefore tied to the indexes used when reading them.
 */
#include "repository/analytics_repository.hpp"

#include "db/named_row.hpp"
#include "db/query.hpp"

namespace pos::repository {

using db::P;
using db::Statement;
using db::Where;
using processor::AnalyticsScope;

namespace {

// The scope on orders `o`, both ends of the range included on `time`. Every statement of a
// report numbers its parameters the same way, so subqueries can share them.
Where ScopeOf(const AnalyticsScope& s, std::string_view time = "o.created_at") {
    // The outlet condition is present only when an outlet is given, so the numbers of the later
    // parameters shift by one between the two forms. Callers add their conditions to the returned
    // Where and take both the SQL and the values from it, which keeps the two in step.
    Where w;
    w.Eq("o.organization_id", P(s.organization_id));
    if (s.outlet_id) w.Eq("o.outlet_id", P(*s.outlet_id));
    w.Cond(fmt::format("{} >= ?", time), {P(s.from)});
    w.Cond(fmt::format("{} <= ?", time), {P(s.to)});
    return w;
}

// A prepared statement's plan is cached per connection, and once a few executions over short
// ranges have run, PostgreSQL may keep a generic plan made for them (nested loops over a few
// thousand orders) and use it for a range of years too, several times slower than a plan made for
// that range. So each statement text carries the size of its range, by powers of four days:
// ranges of one size share a cached plan, and a long range never runs on a short range's plan.
std::string SpanTag(const AnalyticsScope& s) {
    // Whole days, rounded down, so a range shorter than a day counts as 0 and gets span 0.
    const auto days = std::chrono::duration_cast<std::chrono::hours>(s.to - s.from).count() / 24;
    int span = 0;
    // The upper limits are 1, 4, 16, 64 and so on: 30 days passes 1, 4 and 16 and gets span 3,
    // while 365 days also passes 64 and 256 and gets span 5. Stopping at 8 keeps the number of
    // texts per statement at nine at most. The tag is an SQL comment, so it separates cached plans
    // without changing the result.
    for (int64_t limit = 1; days > limit && span < 8; limit *= 4) ++span;
    return fmt::format("/* span {} */ ", span);
}

// Buckets are computed in the connection's time zone, which the pool fixes to UTC. A day is a
// date, read back as its midnight.
std::string_view SalesBucket(std::string_view group_by) {
    // The client's word only selects one of these fixed expressions and never enters the SQL
    // itself. Anything unrecognised, "day" included, groups by day.
    if (group_by == "hour") return "DATE_TRUNC('hour', o.created_at)";
    if (group_by == "week") return "DATE_TRUNC('week', o.created_at)";
    if (group_by == "month") return "DATE_TRUNC('month', o.created_at)";
    return "DATE(o.created_at)::timestamptz";
}

// Same choices as SalesBucket except for the day, which is truncated here instead of being cast to
// a date and back.
std::string_view ProfitLossBucket(std::string_view group_by) {
    if (group_by == "hour") return "DATE_TRUNC('hour', o.created_at)";
    if (group_by == "week") return "DATE_TRUNC('week', o.created_at)";
    if (group_by == "month") return "DATE_TRUNC('month', o.created_at)";
    return "DATE_TRUNC('day', o.created_at)";
}

// Each order counts once in its bucket's money and count, and its lines' quantities are summed
// apart, so an order with three lines is not counted three times.
Statement SalesStatement(const AnalyticsScope& scope, std::string_view group_by) {
    auto w = ScopeOf(scope);
    w.Eq("o.is_void", P(false));
    const auto bucket = SalesBucket(group_by);
    const auto where = w.WhereSql();
    // Both subqueries use the same bucket expression and the same conditions, with {1} placed
    // twice over one set of parameters, so each bucket on the left finds its match on the right.
    // If only one of them gained a condition, items would no longer describe the orders beside
    // them. A LEFT JOIN inside the second keeps orders without lines, whose items come out as 0.
    // Buckets in which no order falls produce no row; the gaps are not filled with zeros.
    return {
        SpanTag(scope) +
            fmt::format("SELECT b.date, b.sales, b.orders, COALESCE(i.items, 0) AS items, b.tax, b.discount, "
                        "b.net_sales FROM (SELECT {0} AS date, COALESCE(SUM(o.total_amount), 0) AS sales, "
                        "COUNT(o.id) AS orders, COALESCE(SUM(o.tax_amount), 0) AS tax, "
                        "COALESCE(SUM(o.discount_amount), 0) AS discount, "
                        "COALESCE(SUM(o.total_amount - o.tax_amount - o.discount_amount), 0) AS net_sales "
                        "FROM orders o{1} GROUP BY 1) b "
                        "LEFT JOIN (SELECT {0} AS date, COALESCE(SUM(oi.quantity), 0) AS items FROM orders o "
                        "LEFT JOIN order_items oi ON o.id = oi.order_id{1} GROUP BY 1) i ON i.date = b.date "
                        "ORDER BY b.date ASC",
                        bucket, where),
        w.Values(), db::Kind::Read};
}

Statement ProductStatement(const AnalyticsScope& scope, int64_t limit) {
    auto w = ScopeOf(scope);
    w.Eq("o.is_void", P(false));
    // average_price is revenue divided by units sold, so a line of ten units weighs ten times as
    // much as a line of one. The CASE keeps a product whose quantities sum to zero from dividing
    // by zero. order_count uses DISTINCT because one order can hold the same product on several
    // lines.
    Statement st{
        SpanTag(scope) +
            fmt::format("SELECT p.id AS product_id, p.name AS product_name, c.id AS category_id, "
                        "c.name AS category_name, COALESCE(SUM(oi.quantity), 0) AS quantity_sold, "
                        "COALESCE(SUM(oi.total_price), 0) AS revenue, "
                        "CASE WHEN COALESCE(SUM(oi.quantity), 0) > 0 THEN SUM(oi.total_price) / "
                        "SUM(oi.quantity) ELSE 0 END AS average_price, "
                        "COUNT(DISTINCT oi.order_id) AS order_count FROM order_items oi "
                        "JOIN products p ON oi.product_id = p.id JOIN categories c ON p.category_id = c.id "
                        "JOIN orders o ON oi.order_id = o.id{} GROUP BY p.id, p.name, c.id, c.name "
                        "ORDER BY revenue DESC LIMIT ${}",
                        w.WhereSql(), w.Values().size() + 1),
        w.Values(), db::Kind::Read};
    // The limit takes the number after the scope's values, as the LIMIT text above was numbered:
    // with five values bound it is $6. It must be pushed last, and a condition added to w must
    // come before the text is formatted.
    st.params.push_back(P(limit));
    return st;
}

Statement PaymentMethodStatement(const AnalyticsScope& scope) {
    // The range applies to the time of the payment, not of the order, so an order placed before
    // the range but paid within it counts here. The organization and outlet still come from the
    // joined order. An order paid in two parts by one method adds 2 to payment_count and 1 to
    // order_count.
    auto w = ScopeOf(scope, "p.created_at");
    w.Eq("p.status", P("completed"));
    return {SpanTag(scope) +
                fmt::format("SELECT pm.id AS payment_method_id, pm.name AS payment_method_name, "
                            "pm.type AS payment_method_type, COALESCE(SUM(p.amount), 0) AS total_amount, "
                            "COUNT(DISTINCT p.order_id) AS order_count, COUNT(p.id) AS payment_count "
                            "FROM payments p JOIN payment_methods pm ON p.payment_method_id = pm.id "
                            "JOIN orders o ON p.order_id = o.id{} GROUP BY pm.id, pm.name, pm.type "
                            "ORDER BY total_amount DESC",
                            w.WhereSql()),
            w.Values(), db::Kind::Read};
}

// Voided and refunded orders are in the row set; the CASEs pick what each figure counts.
Statement OverviewStatement(const AnalyticsScope& scope) {
    auto w = ScopeOf(scope);
    // A CASE without ELSE gives NULL, which COUNT skips, so each count sees just the orders its
    // condition names. Orders without a customer add nothing to total_customers for the same
    // reason. With no GROUP BY the query returns one row even for an empty range, with zeros,
    // which is what the single-row read in GetDashboardOverview needs.
    return {SpanTag(scope) +
                "SELECT COALESCE(SUM(CASE WHEN o.is_void = false THEN o.total_amount ELSE 0 END), 0) AS "
                "total_sales, "
                "COUNT(CASE WHEN o.is_void = false THEN o.id END) AS total_orders, "
                "CASE WHEN COUNT(CASE WHEN o.is_void = false THEN o.id END) > 0 THEN "
                "COALESCE(SUM(CASE WHEN o.is_void = false THEN o.total_amount ELSE 0 END), 0) / "
                "COUNT(CASE WHEN o.is_void = false THEN o.id END) ELSE 0 END AS average_order_value, "
                "COUNT(DISTINCT o.customer_id) AS total_customers, "
                "COUNT(CASE WHEN o.is_void = true THEN o.id END) AS voided_orders, "
                "COUNT(CASE WHEN o.is_refund = true THEN o.id END) AS refunded_orders FROM orders o" +
                w.WhereSql(),
            w.Values(), db::Kind::Read};
}

// Completed, fully paid orders that are neither voided nor refunded.
Where ProfitLossScope(const AnalyticsScope& scope) {
    auto w = ScopeOf(scope);
    w.Eq("o.status", P("completed"));
    w.Eq("o.payment_status", P("completed"));
    // This condition has no placeholder and binds no value, so it leaves the parameter numbering
    // as it is.
    w.Cond("o.is_void = false AND o.is_refund = false");
    return w;
}

// The money figures of a set of orders, the same for the whole range and for one bucket.
constexpr std::string_view kProfitLossFigures =
    "COALESCE(SUM(o.total_amount), 0) AS {revenue}, COALESCE(SUM(o.total_cost), 0) AS {cost}, "
    "COALESCE(SUM(o.total_amount - o.total_cost), 0) AS gross_profit, "
    "CASE WHEN SUM(o.total_amount) > 0 THEN SUM(o.total_amount - o.total_cost) / SUM(o.total_amount) * 100 "
    "ELSE 0 END AS gross_profit_margin, COALESCE(SUM(o.tax_amount), 0) AS {tax}, "
    "COALESCE(SUM(o.discount_amount), 0) AS {discount}, "
    "COALESCE(SUM(o.total_amount - o.total_cost - o.discount_amount), 0) AS net_profit, "
    "CASE WHEN SUM(o.total_amount) > 0 THEN SUM(o.total_amount - o.total_cost - o.discount_amount) / "
    "SUM(o.total_amount) * 100 ELSE 0 END AS net_profit_margin";

std::vector<Statement> ProfitLossStatements(const AnalyticsScope& scope, std::string_view group_by) {
    // One Where serves all three statements, so the summary, the buckets and the products describe
    // the same orders. They are pushed as summary, buckets, products, and GetProfitLossAnalytics
    // reads them back by those positions.
    auto w = ProfitLossScope(scope);
    const auto where = w.WhereSql();
    const auto tag = SpanTag(scope);
    std::vector<Statement> out;
    // For revenue 200, cost 120 and discount 10, gross profit is 80 (margin 40) and net profit 70
    // (margin 35), while profitability_ratio is profit over cost, 80 / 120 * 100, about 66.7. Over
    // no orders the sums are NULL, so the comparisons fail and the ratios fall to their ELSE 0,
    // while COALESCE does the same for the amounts.
    out.push_back(
        {tag + fmt::format("SELECT {}, COUNT(o.id) AS total_orders, CASE WHEN COUNT(o.id) > 0 THEN "
                           "SUM(o.total_amount - o.total_cost - o.discount_amount) / COUNT(o.id) ELSE 0 END "
                           "AS average_profit, CASE WHEN SUM(o.total_cost) > 0 THEN "
                           "SUM(o.total_amount - o.total_cost) / SUM(o.total_cost) * 100 ELSE 0 END "
                           "AS profitability_ratio FROM orders o{}",
                           fmt::format(fmt::runtime(kProfitLossFigures), fmt::arg("revenue", "total_revenue"),
                                       fmt::arg("cost", "total_cost"), fmt::arg("tax", "total_tax"),
                                       fmt::arg("discount", "total_discount")),
                           where),
         w.Values(), db::Kind::Read});
    const auto bucket = ProfitLossBucket(group_by);
    // The same figures under shorter aliases: the template's {revenue}, {cost}, {tax} and
    // {discount} are filled in first, and the finished text is then inserted as {1}. A figure
    // changed in the template changes in the summary and in the buckets alike.
    out.push_back({tag + fmt::format("SELECT {0} AS date, {1}, COUNT(o.id) AS orders FROM orders o{2} "
                                     "GROUP BY {0} ORDER BY {0} ASC",
                                     bucket,
                                     fmt::format(fmt::runtime(kProfitLossFigures),
                                                 fmt::arg("revenue", "revenue"), fmt::arg("cost", "cost"),
                                                 fmt::arg("tax", "tax"), fmt::arg("discount", "discount")),
                                     where),
                   w.Values(), db::Kind::Read});
    // Works from order lines, so its amounts leave out order-level discount and tax. The averages
    // are taken per line, not per unit: a line of ten units weighs the same as a line of one,
    // unlike average_price in ProductStatement. It returns at most the 20 products with the
    // highest gross profit.
    out.push_back(
        {tag + fmt::format("SELECT p.id AS product_id, p.name AS product_name, c.id AS category_id, "
                           "c.name AS category_name, SUM(oi.quantity) AS quantity_sold, "
                           "SUM(oi.total_price) AS revenue, SUM(oi.total_cost) AS cost, "
                           "SUM(oi.total_price - oi.total_cost) AS gross_profit, "
                           "CASE WHEN SUM(oi.total_price) > 0 THEN SUM(oi.total_price - oi.total_cost) / "
                           "SUM(oi.total_price) * 100 ELSE 0 END AS gross_profit_margin, "
                           "AVG(oi.unit_price) AS average_price, AVG(oi.unit_cost) AS average_cost, "
                           "AVG(oi.unit_price - oi.unit_cost) AS profit_per_unit FROM order_items oi "
                           "JOIN orders o ON oi.order_id = o.id JOIN products p ON oi.product_id = p.id "
                           "JOIN categories c ON p.category_id = c.id{} GROUP BY p.id, p.name, c.id, c.name "
                           "ORDER BY gross_profit DESC LIMIT 20",
                           where),
         w.Values(), db::Kind::Read});
    return out;
}

// Hands back the rows or the error as they come; the readers take the whole Result, so callers
// need no check between the two.
Result<db::Rows> Run(db::Executor& db, const Statement& st) { return db.ExecRead(st.sql, st.params); }

}  // namespace

Result<std::vector<entities::SalesAnalytics>> AnalyticsRepositoryImpl::GetSalesAnalytics(
    const AnalyticsScope& scope, std::string_view group_by) {
    return db::ReadAllNamed<entities::SalesAnalytics>(Run(db_, SalesStatement(scope, group_by)));
}

Result<std::vector<entities::ProductAnalytics>> AnalyticsRepositoryImpl::GetProductAnalytics(
    const AnalyticsScope& scope, int64_t limit) {
    return db::ReadAllNamed<entities::ProductAnalytics>(Run(db_, ProductStatement(scope, limit)));
}

Result<std::vector<entities::PaymentMethodAnalytics>> AnalyticsRepositoryImpl::GetPaymentMethodAnalytics(
    const AnalyticsScope& scope) {
    return db::ReadAllNamed<entities::PaymentMethodAnalytics>(Run(db_, PaymentMethodStatement(scope)));
}

Result<entities::DashboardOverview> AnalyticsRepositoryImpl::GetDashboardOverview(
    const AnalyticsScope& scope) {
    return db::ReadOneNamed<entities::DashboardOverview>(Run(db_, OverviewStatement(scope)));
}

// The three statements are independent: sent together, the first failure in their order wins.
Result<entities::ProfitLossAnalytics> AnalyticsRepositoryImpl::GetProfitLossAnalytics(
    const AnalyticsScope& scope, std::string_view group_by) {
    auto found = db_.ExecAll(ProfitLossStatements(scope, group_by));
    entities::ProfitLossAnalytics out;
    // Reading in the order of sending is what makes the first failure win. Any error returns at
    // once, so a caller never gets a summary without its buckets or products.
    auto summary = db::ReadOneNamed<entities::ProfitLossSummary>(found[0]);
    if (!summary) return std::unexpected(summary.error());
    out.summary = *summary;
    auto data = db::ReadAllNamed<entities::ProfitLossData>(found[1]);
    if (!data) return std::unexpected(data.error());
    out.data = std::move(*data);
    auto products = db::ReadAllNamed<entities::ProductProfitData>(found[2]);
    if (!products) return std::unexpected(products.error());
    out.product_data = std::move(*products);
    return out;
}

// Unlike profit and loss, each figure keeps its own result, so one failed statement does not
// discard the others and the caller decides what to do with each.
processor::DashboardFigures AnalyticsRepositoryImpl::GetDashboardFigures(
    const AnalyticsScope& scope, int64_t top_limit, const std::optional<AnalyticsScope>& recent) {
    std::vector<Statement> statements;
    statements.reserve(4);
    statements.push_back(OverviewStatement(scope));
    statements.push_back(ProductStatement(scope, top_limit));
    statements.push_back(PaymentMethodStatement(scope));
    // Pushed last so that the first three positions stay the same whether or not it is there. It
    // has a scope and range of its own, so its parameters and span tag may differ from the rest.
    if (recent) statements.push_back(SalesStatement(*recent, "day"));
    auto found = db_.ExecAll(statements);
    processor::DashboardFigures out{
        db::ReadOneNamed<entities::DashboardOverview>(found[0]),
        db::ReadAllNamed<entities::ProductAnalytics>(found[1]),
        db::ReadAllNamed<entities::PaymentMethodAnalytics>(found[2]),
        std::nullopt,
    };
    // found has a fourth entry only when recent was given; otherwise recent_sales stays empty,
    // which is different from a sales report with no rows.
    if (recent) out.recent_sales = db::ReadAllNamed<entities::SalesAnalytics>(found[3]);
    return out;
}

}  // namespace pos::repository
