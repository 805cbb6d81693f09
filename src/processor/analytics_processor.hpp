#pragma once
// The reports: checks the request, runs the aggregates and adds the few figures computed over
// their rows (totals, averages, shares). Every report is confined to the request's organization.
// A failure's message names the report (and, for the dashboard, the part) that failed.
#include "contract/analytics_contract.hpp"
#include "processor/analytics_repository.hpp"
#include "util/ctx.hpp"

namespace pos::processor {

class AnalyticsProcessor {
public:
    explicit AnalyticsProcessor(AnalyticsRepository& analytics) : analytics_(analytics) {}

    Result<contract::PaymentMethodAnalyticsResponse> GetPaymentMethodAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req);
    Result<contract::SalesAnalyticsResponse> GetSalesAnalytics(const Ctx& ctx,
                                                               const contract::AnalyticsRequest& req);
    Result<contract::ProductAnalyticsResponse> GetProductAnalytics(const Ctx& ctx,
                                                                   const contract::AnalyticsRequest& req);
    Result<contract::DashboardAnalyticsResponse> GetDashboardAnalytics(const Ctx& ctx,
                                                                       const contract::AnalyticsRequest& req);
    Result<contract::ProfitLossAnalyticsResponse> GetProfitLossAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req);

private:
    Result<contract::PaymentMethodAnalyticsResponse> PaymentMethods(const contract::AnalyticsRequest& req);
    Result<contract::SalesAnalyticsResponse> Sales(const contract::AnalyticsRequest& req);
    Result<contract::ProductAnalyticsResponse> Products(const contract::AnalyticsRequest& req);
    Result<contract::DashboardAnalyticsResponse> Dashboard(const contract::AnalyticsRequest& req);
    Result<contract::ProfitLossAnalyticsResponse> ProfitLoss(const contract::AnalyticsRequest& req);

    AnalyticsRepository& analytics_;
};

}  // namespace pos::processor
