/*
 * Declares the SQL-backed analytics reports. Each method takes the organization, optional outlet
 * and time range as a scope and returns typed rows or an error.
 */
#pragma once
#include "db/pool.hpp"
#include "processor/analytics_repository.hpp"

namespace pos::repository {

class AnalyticsRepositoryImpl final : public processor::AnalyticsRepository {
public:
    // The reports only read: db may send them to a standby (db::ReplicaReads).
    explicit AnalyticsRepositoryImpl(db::Executor& db) : db_(db) {}
    Result<std::vector<entities::SalesAnalytics>> GetSalesAnalytics(const processor::AnalyticsScope& scope,
                                                                    std::string_view group_by) override;
    Result<std::vector<entities::ProductAnalytics>> GetProductAnalytics(
        const processor::AnalyticsScope& scope, int64_t limit) override;
    Result<std::vector<entities::PaymentMethodAnalytics>> GetPaymentMethodAnalytics(
        const processor::AnalyticsScope& scope) override;
    Result<entities::DashboardOverview> GetDashboardOverview(const processor::AnalyticsScope& scope) override;
    Result<entities::ProfitLossAnalytics> GetProfitLossAnalytics(const processor::AnalyticsScope& scope,
                                                                 std::string_view group_by) override;
    // Fetches in one round the figures the separate methods give one by one; recent adds daily
    // sales over a second scope.
    processor::DashboardFigures GetDashboardFigures(
        const processor::AnalyticsScope& scope, int64_t top_limit,
        const std::optional<processor::AnalyticsScope>& recent) override;

private:
    // Held by reference, so the executor must outlive the repository.
    db::Executor& db_;
};

}  // namespace pos::repository
