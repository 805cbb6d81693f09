#pragma once
// HTTP side of the reports. Every failure, bad input included, is one envelope error whose entity
// is the operation; nothing is logged here.
#include <optional>
#include <string_view>

#include "handler/reply.hpp"
#include "http/context.hpp"
#include "service/analytics_service.hpp"

namespace pos::handler {

class AnalyticsHandler {
public:
    explicit AnalyticsHandler(AnalyticsService& service) : service_(service) {}

    void GetPaymentMethodAnalytics(http::Context& c);
    void GetSalesAnalytics(http::Context& c);
    void GetProductAnalytics(http::Context& c);
    void GetDashboardAnalytics(http::Context& c);
    void GetProfitLossAnalytics(http::Context& c);

private:
    static constexpr std::string_view kName = "AnalyticsHandler";

    // The query parameters a report reads besides the dates and the outlet.
    struct Reads {
        bool group_by = false;
        bool limit = false;
        bool organization_id = false;  // read, so a malformed one is refused, and then ignored
    };
    // The bound query with the caller's organization, or nullopt after answering "invalid_request"
    // with the binder's message.
    static std::optional<contract::AnalyticsQuery> Query(Reply& r, Reads reads);

    AnalyticsService& service_;
};

}  // namespace pos::handler
