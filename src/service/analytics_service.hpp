/*
 * Declares two interfaces with matching operations and the class that joins them: callers hold
 * handler::AnalyticsService, AnalyticsServiceImpl implements it, and AnalyticsProcessor does the
 * work behind it. A request passes through the checks on its way down, and the processor's result
 * comes back by the same path.
 */
#pragma once
// The analytics service: the request checks and wording over the analytics processor. Both
// answer results, not envelopes; the handler builds the envelope.
#include "contract/analytics_contract.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// The side that produces the figures. Calls that come through AnalyticsServiceImpl have a non-nil
// organization and both dates, in order, so an implementation may count on these only while it is
// called that way.
class AnalyticsProcessor {
public:
    virtual ~AnalyticsProcessor() = default;
    // For this report and the sales report, group_by may arrive empty, so an implementation has to
    // cope with no grouping being named.
    virtual Result<contract::PaymentMethodAnalyticsResponse> GetPaymentMethodAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    virtual Result<contract::SalesAnalyticsResponse> GetSalesAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    // The service lets through a limit from 1 to 100 only.
    virtual Result<contract::ProductAnalyticsResponse> GetProductAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    virtual Result<contract::DashboardAnalyticsResponse> GetDashboardAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    // Here group_by has been found in kAnalyticsGroupings before the call.
    virtual Result<contract::ProfitLossAnalyticsResponse> GetProfitLossAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Signatures match AnalyticsProcessor, but the types are unrelated, so a processor cannot be
// passed where a service is expected.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual Result<contract::PaymentMethodAnalyticsResponse> GetPaymentMethodAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    virtual Result<contract::SalesAnalyticsResponse> GetSalesAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    virtual Result<contract::ProductAnalyticsResponse> GetProductAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    virtual Result<contract::DashboardAnalyticsResponse> GetDashboardAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
    virtual Result<contract::ProfitLossAnalyticsResponse> GetProfitLossAnalytics(
        const Ctx& ctx, const contract::AnalyticsRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class AnalyticsServiceImpl final : public handler::AnalyticsService {
public:
    explicit AnalyticsServiceImpl(AnalyticsProcessor& analytics) : analytics_(analytics) {}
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
    // Held by reference and not owned: the processor must outlive this object.
    AnalyticsProcessor& analytics_;
};

}  // namespace pos::service
