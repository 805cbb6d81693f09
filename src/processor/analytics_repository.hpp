#pragma once
// What the analytics processor needs from the sales tables: aggregates computed by the database,
// never rows to count or sum. A range without rows gives empty lists or a row of zeros.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "entities/analytics.hpp"
#include "util/error.hpp"
#include "util/uuid.hpp"

namespace pos::processor {

// One organization, optionally one outlet, and a range with both ends included.
struct AnalyticsScope {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    TimePoint from{};
    TimePoint to{};
};

// The dashboard's figures, fetched together; each part succeeds or fails on its own.
struct DashboardFigures {
    Result<entities::DashboardOverview> overview;
    Result<std::vector<entities::ProductAnalytics>> top_products;
    Result<std::vector<entities::PaymentMethodAnalytics>> payment_methods;
    std::optional<Result<std::vector<entities::SalesAnalytics>>> recent_sales;  // when asked for
};

class AnalyticsRepository {
public:
    virtual ~AnalyticsRepository() = default;
    // Buckets by "hour", "week", "month", and by day for any other word; voided orders left out.
    virtual Result<std::vector<entities::SalesAnalytics>> GetSalesAnalytics(const AnalyticsScope& scope,
                                                                            std::string_view group_by) = 0;
    virtual Result<std::vector<entities::ProductAnalytics>> GetProductAnalytics(const AnalyticsScope& scope,
                                                                                int64_t limit) = 0;
    // The range is on the payments' creation time.
    virtual Result<std::vector<entities::PaymentMethodAnalytics>> GetPaymentMethodAnalytics(
        const AnalyticsScope& scope) = 0;
    virtual Result<entities::DashboardOverview> GetDashboardOverview(const AnalyticsScope& scope) = 0;
    // Completed, fully paid orders that are neither voided nor refunded.
    virtual Result<entities::ProfitLossAnalytics> GetProfitLossAnalytics(const AnalyticsScope& scope,
                                                                         std::string_view group_by) = 0;
    // The overview, top products and payment methods over `scope`, and the daily sales over
    // `recent` when given, in one round trip.
    virtual DashboardFigures GetDashboardFigures(const AnalyticsScope& scope, int64_t top_limit,
                                                 const std::optional<AnalyticsScope>& recent) = 0;
};

}  // namespace pos::processor
