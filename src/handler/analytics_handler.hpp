#pragma once
// HTTP side of the reports. Every failure, bad input included, is one envelope error whose entity
// is the operation; nothing is logged here.
#include <optional>

#include "app/wire.hpp"
#include "handler/answer.hpp"
#include "processor/analytics_processor.hpp"

namespace pos::handler {

class AnalyticsHandler {
public:
    explicit AnalyticsHandler(processor::AnalyticsProcessor& reports) : reports_(reports) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void GetPaymentMethodAnalytics(http::Context& c);
    void GetSalesAnalytics(http::Context& c);
    void GetProductAnalytics(http::Context& c);
    void GetDashboardAnalytics(http::Context& c);
    void GetProfitLossAnalytics(http::Context& c);

private:
    // The query parameters a report reads besides the dates and the outlet.
    struct Reads {
        bool group_by = false;
        bool limit = false;
        bool organization_id = false;  // read, so a malformed one is refused, and then ignored
    };
    // The bound query with the caller's organization, or nullopt after answering "invalid_request"
    // with the parser's message.
    static std::optional<contract::AnalyticsQuery> Query(Answer& a, Reads reads);

    processor::AnalyticsProcessor& reports_;
};

}  // namespace pos::handler
