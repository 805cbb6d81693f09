#pragma once
// The reports: runs the aggregates and adds the few figures computed over their rows (totals,
// averages, shares). Every report is confined to the request's organization.
#include "processor/analytics_repository.hpp"
#include "service/analytics_service.hpp"

namespace pos::processor {

class AnalyticsProcessorImpl final : public service::AnalyticsProcessor {
public:
    explicit AnalyticsProcessorImpl(AnalyticsRepository& analytics) : analytics_(analytics) {}

    Result<contract::PaymentMethodAnalyticsResponse> GetPaymentMethodAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) override;
    Result<contract::SalesAnalyticsResponse> GetSalesAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) override;
    Result<contract::ProductAnalyticsResponse> GetProductAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) override;
    Result<contract::DashboardAnalyticsResponse> GetDashboardAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) override;
    Result<contract::ProfitLossAnalyticsResponse> GetProfitLossAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) override;

private:
    AnalyticsRepository& analytics_;
};

}  // namespace pos::processor
