/*
 * Puts one path in front of five analytics reports: check the request, call the processor, and
 * wrap whichever error comes back in the report's own wording. The public methods differ only in
 * the Report value, the failure text and the processor call that they hand to Run. A request that
 * fails its checks does not reach the processor, and a successful answer is passed back unchanged.
 */
#include "service/analytics_service.hpp"

#include <optional>
#include <string>

namespace pos::service {
namespace {

enum class Report { kPaymentMethods, kSales, kProducts, kDashboard, kProfitLoss };

// The request checks, in the order clients see their messages.
std::optional<std::string> Check(const contract::AnalyticsRequest& r, Report report) {
    // The first failing check decides the message, so moving a check changes what a client with
    // several mistakes is told.
    if (r.organization_id.IsNil())
        return report == Report::kProfitLoss ? "organization_id is required" : "organization ID is required";
    if (!r.date_from) return "date_from is required";
    if (!r.date_to) return "date_to is required";
    // Both dates are known to be present here, so they can be dereferenced. Equal dates pass.
    if (*r.date_from > *r.date_to) return "date_from cannot be after date_to";
    switch (report) {
        case Report::kPaymentMethods:
        case Report::kSales:
            // An empty group_by skips the lookup for these two reports; the profit/loss report
            // looks it up like any other value.
            if (!r.group_by.empty() && !contract::kAnalyticsGroupings.Contains(r.group_by))
                return fmt::format("invalid group_by value: {}", r.group_by);
            break;
        case Report::kProfitLoss:
            if (!contract::kAnalyticsGroupings.Contains(r.group_by))
                return "invalid group_by value, must be one of: hour, day, week, month";
            break;
        case Report::kProducts:
            // Both ends are allowed: 1 and 100 pass, 0 and 101 do not.
            if (r.limit < 1 || r.limit > 100) return "limit must be between 1 and 100";
            break;
        case Report::kDashboard:
            break;
    }
    return std::nullopt;
}

// Checks, then the processor, with the report's wording around either failure.
template <class Fn>
auto Run(const contract::AnalyticsRequest& req, Report report, std::string_view failure, Fn&& fn)
    -> decltype(fn()) {
    // Returns before fn is called. A request without a start date comes back as "date_from is
    // required" wrapped under "validation error", without the report's failure text.
    if (auto bad = Check(req, report)) return Fail(Error::Wrap("validation error", Error(std::move(*bad))));
    auto out = fn();
    if (!out) return Fail(Error::Wrap(failure, out.error()));
    return out;
}

}  // namespace

Result<contract::PaymentMethodAnalyticsResponse> AnalyticsServiceImpl::GetPaymentMethodAnalytics(
    const Ctx& ctx, const contract::AnalyticsRequest& req) {
    // Capturing by reference is enough because Run calls the lambda before it returns and does not
    // keep it.
    return Run(req, Report::kPaymentMethods, "failed to get payment method analytics",
               [&] { return analytics_.GetPaymentMethodAnalytics(ctx, req); });
}

Result<contract::SalesAnalyticsResponse> AnalyticsServiceImpl::GetSalesAnalytics(
    const Ctx& ctx, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kSales, "failed to get sales analytics",
               [&] { return analytics_.GetSalesAnalytics(ctx, req); });
}

Result<contract::ProductAnalyticsResponse> AnalyticsServiceImpl::GetProductAnalytics(
    const Ctx& ctx, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kProducts, "failed to get product analytics",
               [&] { return analytics_.GetProductAnalytics(ctx, req); });
}

Result<contract::DashboardAnalyticsResponse> AnalyticsServiceImpl::GetDashboardAnalytics(
    const Ctx& ctx, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kDashboard, "failed to get dashboard analytics",
               [&] { return analytics_.GetDashboardAnalytics(ctx, req); });
}

Result<contract::ProfitLossAnalyticsResponse> AnalyticsServiceImpl::GetProfitLossAnalytics(
    const Ctx& ctx, const contract::AnalyticsRequest& req) {
    return Run(req, Report::kProfitLoss, "failed to get profit/loss analytics",
               [&] { return analytics_.GetProfitLossAnalytics(ctx, req); });
}

}  // namespace pos::service
