/*
 * Answers five analytics requests: payment methods, sales, products, a dashboard, and profit and
 * loss. Each public method goes through Run, which checks the request first and only then calls
 * the matching private method, so those methods can count on an organization and an ordered date
 * range. They turn the request into a scope, query analytics_, and build the response with totals
 * added up in cents. Errors gain a layer of context at each level on the way out.
 */
#include "processor/analytics_processor.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "entities/order_money.hpp"

namespace pos::processor {
namespace {

constexpr std::string_view kFromAfterTo = "date_from cannot be after date_to";
constexpr int64_t kDashboardTopProducts = 5;
// 168 hours counted back from the present moment, not from the requested end.
constexpr auto kRecentSalesWindow = std::chrono::hours(24 * 7);

// After Check both dates are set, so the zero time fallbacks do not come into play for checked
// requests.
AnalyticsScope ScopeOf(const contract::AnalyticsRequest& req) {
    return {req.organization_id, req.outlet_id, req.date_from.value_or(TimePoint{}),
            req.date_to.value_or(TimePoint{})};
}

// Strictly after: a range whose two ends are equal passes.
bool FromAfterTo(const AnalyticsScope& s) { return s.from > s.to; }

// Lists of these reports are null when empty.
template <class T>
std::optional<std::vector<T>> OrNull(std::vector<T> rows) {
    // Takes the rows by value, so a caller that moves them in must have finished its summary
    // beforehand.
    if (rows.empty()) return std::nullopt;
    return rows;
}

// A count of zero gives 0, not a division by zero.
double Average(double total, int64_t count) { return count > 0 ? total / static_cast<double>(count) : 0; }

// Sums of money in cents, so a total of two-decimal amounts is itself a two-decimal amount.
struct Sum {
    // Adding doubles drifts, whole cents do not: 0.10 and 0.20 become 10 + 20 = 30 and come back
    // as 0.30.
    money::Cents cents = 0;
    void Add(double amount) { cents = money::Add(cents, money::ToCents(amount)); }
    double Amount() const { return money::ToAmount(cents); }
};

// The summary over the methods' rows and each row's share of the total.
contract::PaymentMethodSummary SummariseMethods(std::vector<entities::PaymentMethodAnalytics>& rows) {
    contract::PaymentMethodSummary s;
    Sum total;
    for (const auto& r : rows) {
        total.Add(r.total_amount);
        s.total_orders += r.order_count;
        s.total_payments += r.payment_count;
    }
    s.total_amount = total.Amount();
    s.average_order_value = Average(s.total_amount, s.total_orders);
    // Needs the finished total, hence the second pass, and writes into the caller's rows. A row of
    // 50 in a total of 200 gets 25; a total of zero or less gives 0 for every row.
    for (auto& r : rows) r.percentage = s.total_amount > 0 ? r.total_amount / s.total_amount * 100 : 0;
    return s;
}

contract::SalesSummary SummariseSales(const std::vector<entities::SalesAnalytics>& rows) {
    contract::SalesSummary s;
    Sum sales, tax, discount, net;
    for (const auto& r : rows) {
        sales.Add(r.sales);
        tax.Add(r.tax);
        discount.Add(r.discount);
        net.Add(r.net_sales);
        s.total_orders += r.orders;
        s.total_items += r.items;
    }
    s.total_sales = sales.Amount();
    s.total_tax = tax.Amount();
    s.total_discount = discount.Amount();
    s.net_sales = net.Amount();
    // The average is over gross sales, not net_sales: 300 in sales over 4 orders gives 75.
    s.average_order_value = Average(s.total_sales, s.total_orders);
    return s;
}

enum class Report { kPaymentMethods, kSales, kProducts, kDashboard, kProfitLoss };

// The request checks, in the order clients see their messages.
std::optional<std::string> Check(const contract::AnalyticsRequest& r, Report report) {
    // Profit and loss words this message differently from the other reports. The checks stop at
    // the first failure, so their order decides which message a request with several mistakes
    // gets.
    if (r.organization_id.IsNil())
        return report == Report::kProfitLoss ? "organization_id is required" : "organization ID is required";
    if (!r.date_from) return "date_from is required";
    if (!r.date_to) return "date_to is required";
    // This has to follow the two presence checks, as it dereferences both dates.
    if (*r.date_from > *r.date_to) return "date_from cannot be after date_to";
    switch (report) {
        case Report::kPaymentMethods:
        case Report::kSales:
            // An empty grouping is let through; Sales later replaces it with "day".
            if (!r.group_by.empty() && !contract::kAnalyticsGroupings.Contains(r.group_by))
                return fmt::format("invalid group_by value: {}", r.group_by);
            break;
        case Report::kProfitLoss:
            // No exception for an empty grouping here: the value must itself be in the set,
            // because ProfitLoss hands it on unchanged.
            if (!contract::kAnalyticsGroupings.Contains(r.group_by))
                return "invalid group_by value, must be one of: hour, day, week, month";
            break;
        case Report::kProducts:
            // Both ends are allowed, so 100 passes while 0 and 101 are refused.
            if (r.limit < 1 || r.limit > 100) return "limit must be between 1 and 100";
            break;
        case Report::kDashboard:
            break;
    }
    return std::nullopt;
}

// Checks, then the report, with the report's wording around either failure.
template <class Fn>
auto Run(const contract::AnalyticsRequest& req, Report report, std::string_view failure, Fn&& fn)
    -> decltype(fn()) {
    // A failed check returns before fn is called, so no query runs for a bad request.
    if (auto bad = Check(req, report))
        return Fail(Error::Wrap("validation error", errors::Invalid(std::move(*bad))));
    auto out = fn();
    if (!out) return Fail(Error::Wrap(failure, out.error()));
    return out;
}

}  // namespace

Result<contract::PaymentMethodAnalyticsResponse> AnalyticsProcessor::GetPaymentMethodAnalytics(
    const Ctx&, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kPaymentMethods, "failed to get payment method analytics",
               [&] { return PaymentMethods(req); });
}

Result<contract::SalesAnalyticsResponse> AnalyticsProcessor::GetSalesAnalytics(
    const Ctx&, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kSales, "failed to get sales analytics", [&] { return Sales(req); });
}

Result<contract::ProductAnalyticsResponse> AnalyticsProcessor::GetProductAnalytics(
    const Ctx&, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kProducts, "failed to get product analytics", [&] { return Products(req); });
}

Result<contract::DashboardAnalyticsResponse> AnalyticsProcessor::GetDashboardAnalytics(
    const Ctx&, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kDashboard, "failed to get dashboard analytics", [&] { return Dashboard(req); });
}

Result<contract::ProfitLossAnalyticsResponse> AnalyticsProcessor::GetProfitLossAnalytics(
    const Ctx&, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kProfitLoss, "failed to get profit/loss analytics",
               [&] { return ProfitLoss(req); });
}

Result<contract::PaymentMethodAnalyticsResponse> AnalyticsProcessor::PaymentMethods(
    const contract::AnalyticsRequest& req) {
    const auto scope = ScopeOf(req);
    auto rows = analytics_.GetPaymentMethodAnalytics(scope);
    if (!rows) return Fail(Error::Wrap("failed to get payment method analytics", rows.error()));
    // The summary also fills in each row's percentage, so it must run while the rows are still in
    // place; data starts null and receives them afterwards.
    contract::PaymentMethodAnalyticsResponse out{
        req.organization_id, req.outlet_id,           scope.from,  scope.to,
        req.group_by,        SummariseMethods(*rows), std::nullopt};
    out.data = OrNull(std::move(*rows));
    return out;
}

Result<contract::SalesAnalyticsResponse> AnalyticsProcessor::Sales(const contract::AnalyticsRequest& req) {
    const auto scope = ScopeOf(req);
    // The response reports this resolved grouping, so a client that sent none sees "day".
    const std::string group_by = req.group_by.empty() ? "day" : req.group_by;
    auto rows = analytics_.GetSalesAnalytics(scope, group_by);
    if (!rows) return Fail(Error::Wrap("failed to get sales analytics", rows.error()));
    // As with payment methods, the rows are summed here and moved out only on the next statement.
    contract::SalesAnalyticsResponse out{req.organization_id,   req.outlet_id, scope.from, scope.to, group_by,
                                         SummariseSales(*rows), std::nullopt};
    out.data = OrNull(std::move(*rows));
    return out;
}

Result<contract::ProductAnalyticsResponse> AnalyticsProcessor::Products(
    const contract::AnalyticsRequest& req) {
    const auto scope = ScopeOf(req);
    // Check already keeps the limit within 1 to 100 for this report; the fallback of 10 serves a
    // call that did not pass through it.
    auto rows = analytics_.GetProductAnalytics(scope, req.limit > 0 ? req.limit : 10);
    if (!rows) return Fail(Error::Wrap("failed to get product analytics", rows.error()));
    return contract::ProductAnalyticsResponse{req.organization_id, req.outlet_id, scope.from, scope.to,
                                              OrNull(std::move(*rows))};
}

// The four parts go to the database together; their failures are reported in the parts' order,
// as if each had run after the one before. Recent sales cover the last seven days up to the
// requested end, so a range that ended before that has none to give and fails.
Result<contract::DashboardAnalyticsResponse> AnalyticsProcessor::Dashboard(
    const contract::AnalyticsRequest& req) {
    const auto scope = ScopeOf(req);
    // The requested start plays no part. If now is 20 March, the window opens on 13 March: an end
    // of 15 March gives two days of sales, an end of 10 March falls before the opening and leaves
    // no window.
    AnalyticsScope recent{
        req.organization_id, req.outlet_id,
        std::chrono::time_point_cast<std::chrono::microseconds>(json::Now() - kRecentSalesWindow), scope.to};
    const bool have_recent = !FromAfterTo(recent);
    // Without a window the recent part is passed as nullopt, while the other three are still
    // requested.
    auto figures = analytics_.GetDashboardFigures(scope, kDashboardTopProducts,
                                                  have_recent ? std::optional(recent) : std::nullopt);
    if (!figures.overview)
        return Fail(Error::Wrap("failed to get dashboard overview", figures.overview.error()));
    // The inner text is the one Products uses for the same query, so the failure reads as if that
    // report had been run.
    if (!figures.top_products)
        return Fail(Error::Wrap("failed to get top products", Error::Wrap("failed to get product analytics",
                                                                          figures.top_products.error())));
    if (!figures.payment_methods)
        return Fail(Error::Wrap(
            "failed to get payment methods",
            Error::Wrap("failed to get payment method analytics", figures.payment_methods.error())));
    // Comes after the three checks above so that their failures win, and before the next one,
    // which dereferences the optional recent_sales.
    if (!have_recent)
        return Fail(Error::Wrap("failed to get recent sales",
                                errors::Refused(std::string(kFromAfterTo), "no_recent_sales")));
    // Two layers: the first star opens the optional, the negation then tests the result inside it.
    if (!*figures.recent_sales)
        return Fail(Error::Wrap("failed to get recent sales",
                                Error::Wrap("failed to get sales analytics", figures.recent_sales->error())));

    contract::DashboardAnalyticsResponse out;
    out.organization_id = req.organization_id;
    out.outlet_id = req.outlet_id;
    out.date_from = scope.from;
    out.date_to = scope.to;
    out.overview = *figures.overview;
    out.top_products = OrNull(std::move(*figures.top_products));
    // Called only for the percentages it writes into the rows; the summary it returns has no place
    // in the dashboard.
    SummariseMethods(*figures.payment_methods);
    out.payment_methods = OrNull(std::move(*figures.payment_methods));
    out.recent_sales = OrNull(std::move(**figures.recent_sales));
    return out;
}

Result<contract::ProfitLossAnalyticsResponse> AnalyticsProcessor::ProfitLoss(
    const contract::AnalyticsRequest& req) {
    const auto scope = ScopeOf(req);
    // The grouping goes on as given, with no default as in Sales, since Check has required a
    // listed one.
    auto pl = analytics_.GetProfitLossAnalytics(scope, req.group_by);
    if (!pl) return Fail(Error::Wrap("failed to get profit/loss analytics", pl.error()));
    // Both row lists are moved straight into the response without OrNull, and the summary is used
    // as the query returned it, with no adding up here.
    return contract::ProfitLossAnalyticsResponse{
        req.organization_id, req.outlet_id, scope.from,          scope.to,
        req.group_by,        pl->summary,   std::move(pl->data), std::move(pl->product_data)};
}

}  // namespace pos::processor
