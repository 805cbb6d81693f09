// How a failing aggregate reaches the client: the report is named twice around the database's
// error, and the dashboard names the figure that failed, first failure in the figures' order, even
// though its figures are fetched together.
#include <gtest/gtest.h>

#include "processor/analytics_processor.hpp"

using namespace pos;

namespace {

// A repository whose chosen aggregates fail.
struct FailingAnalytics final : processor::AnalyticsRepository {
    // Each flag makes one query fail. They are plain bool members so that the table of cases can
    // pick one by pointer to member.
    bool sales = false, products = false, methods = false, overview = false, profit_loss = false;
    // The recent-sales scope from the latest GetDashboardFigures call; empty if that call passed
    // none or no call was made.
    std::optional<processor::AnalyticsScope> recent_asked;

    // The innermost text, with which every expected message in the table of cases ends.
    static Error Boom() { return Error("connection reset"); }
    template <class T>
    static Result<T> Or(bool fail, T value) {
        if (fail) return std::unexpected(Boom());
        return value;
    }

    Result<std::vector<entities::SalesAnalytics>> GetSalesAnalytics(const processor::AnalyticsScope&,
                                                                    std::string_view) override {
        return Or(sales, std::vector<entities::SalesAnalytics>{});
    }
    Result<std::vector<entities::ProductAnalytics>> GetProductAnalytics(const processor::AnalyticsScope&,
                                                                        int64_t) override {
        return Or(products, std::vector<entities::ProductAnalytics>{});
    }
    Result<std::vector<entities::PaymentMethodAnalytics>> GetPaymentMethodAnalytics(
        const processor::AnalyticsScope&) override {
        return Or(methods, std::vector<entities::PaymentMethodAnalytics>{});
    }
    Result<entities::DashboardOverview> GetDashboardOverview(const processor::AnalyticsScope&) override {
        return Or(overview, entities::DashboardOverview{});
    }
    Result<entities::ProfitLossAnalytics> GetProfitLossAnalytics(const processor::AnalyticsScope&,
                                                                 std::string_view) override {
        return Or(profit_loss, entities::ProfitLossAnalytics{});
    }
    // Builds the dashboard from the same methods the single reports use, so one flag breaks both:
    // products fails the product report and the dashboard's top products alike.
    processor::DashboardFigures GetDashboardFigures(
        const processor::AnalyticsScope& scope, int64_t limit,
        const std::optional<processor::AnalyticsScope>& recent) override {
        // Stored even when empty, so that a test can tell whether a recent range was requested.
        recent_asked = recent;
        processor::DashboardFigures out{GetDashboardOverview(scope), GetProductAnalytics(scope, limit),
                                        GetPaymentMethodAnalytics(scope), std::nullopt};
        // Without a recent scope recent_sales stays nullopt, which differs from a query that ran
        // and failed.
        if (recent) out.recent_sales = GetSalesAnalytics(*recent, "day");
        return out;
    }
};

// The organization is random, as the fake repository ignores its scope. No limit is set here; the
// product report's case adds its own.
contract::AnalyticsRequest Request(TimePoint from, TimePoint to) {
    contract::AnalyticsRequest req;
    req.organization_id = Uuid::NewV4();
    req.date_from = from;
    req.date_to = to;
    req.group_by = "day";
    return req;
}

TEST(AnalyticsFailureTest, DatabaseErrorsAreWrappedTwiceWithTheReportsName) {
    const auto now = json::Now();
    // The range ends now, so the dashboard accepts its recent-sales part and the "dashboard recent
    // sales" case gets as far as the failing query.
    const auto req = Request(now - std::chrono::hours(24), now);
    struct Case {
        std::string name;
        // Pointer to the flag that this case switches on.
        bool FailingAnalytics::*fault;
        std::function<Status(processor::AnalyticsProcessor&)> call;
        std::string message;
    };
    // The reports return results of different types. This keeps only success or the error, so that
    // one std::function type fits every case.
    auto status = [](const auto& r) -> Status {
        if (!r) return std::unexpected(r.error());
        return {};
    };
    // A single report carries the same prefix twice. On the dashboard the outer prefix is its own
    // and the next one names the figure. The overview then goes straight to the database error,
    // while the other three figures add their query's own prefix in between, as in "failed to get
    // top products: failed to get product analytics: connection reset".
    const std::vector<Case> cases = {
        {"sales", &FailingAnalytics::sales,
         [&](processor::AnalyticsProcessor& s) { return status(s.GetSalesAnalytics(Background(), req)); },
         "failed to get sales analytics: failed to get sales analytics: connection reset"},
        {"products", &FailingAnalytics::products,
         [&](processor::AnalyticsProcessor& s) {
             // Changes a copy, because req is const and shared by the other cases.
             auto r = req;
             r.limit = 10;
             return status(s.GetProductAnalytics(Background(), r));
         },
         "failed to get product analytics: failed to get product analytics: connection reset"},
        {"payment methods", &FailingAnalytics::methods,
         [&](processor::AnalyticsProcessor& s) {
             return status(s.GetPaymentMethodAnalytics(Background(), req));
         },
         "failed to get payment method analytics: failed to get payment method analytics: connection reset"},
        {"profit and loss", &FailingAnalytics::profit_loss,
         [&](processor::AnalyticsProcessor& s) {
             return status(s.GetProfitLossAnalytics(Background(), req));
         },
         "failed to get profit/loss analytics: failed to get profit/loss analytics: connection reset"},
        {"dashboard overview", &FailingAnalytics::overview,
         [&](processor::AnalyticsProcessor& s) { return status(s.GetDashboardAnalytics(Background(), req)); },
         "failed to get dashboard analytics: failed to get dashboard overview: connection reset"},
        {"dashboard top products", &FailingAnalytics::products,
         [&](processor::AnalyticsProcessor& s) { return status(s.GetDashboardAnalytics(Background(), req)); },
         "failed to get dashboard analytics: failed to get top products: failed to get product analytics: "
         "connection reset"},
        {"dashboard payment methods", &FailingAnalytics::methods,
         [&](processor::AnalyticsProcessor& s) { return status(s.GetDashboardAnalytics(Background(), req)); },
         "failed to get dashboard analytics: failed to get payment methods: failed to get payment method "
         "analytics: connection reset"},
        {"dashboard recent sales", &FailingAnalytics::sales,
         [&](processor::AnalyticsProcessor& s) { return status(s.GetDashboardAnalytics(Background(), req)); },
         "failed to get dashboard analytics: failed to get recent sales: failed to get sales analytics: "
         "connection reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repository for each case, so a flag set by an earlier one cannot cause the failure
        // seen here.
        FailingAnalytics repo;
        // For the "sales" case this is the same as repo.sales = true.
        repo.*(c.fault) = true;
        processor::AnalyticsProcessor reports(repo);
        auto r = c.call(reports);
        // Ends the test on an unexpected success, since error() may only be called on a failed
        // result.
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().Message(), c.message);
    }
}

TEST(AnalyticsFailureTest, AnEarlierPartsFailureComesBeforeTheRecentSalesRefusal) {
    // The range ended long ago: recent sales are refused, yet the overview's failure is the one told.
    const auto long_ago = json::Now() - std::chrono::hours(24 * 30);
    // Runs from 31 to 30 days ago: a valid range in itself, so it is the recent-sales part alone
    // that gets refused.
    const auto req = Request(long_ago - std::chrono::hours(24), long_ago);
    FailingAnalytics repo;
    processor::AnalyticsProcessor reports(repo);

    // No flag is set yet, so the repository cannot fail and the error has to come from the
    // processor's own check of the range.
    auto r = reports.GetDashboardAnalytics(Background(), req);
    ASSERT_FALSE(r.has_value());
    // The "failed to get sales analytics" prefix seen in the table of cases is absent, because the
    // refusal happens before any sales query.
    EXPECT_EQ(
        r.error().Message(),
        "failed to get dashboard analytics: failed to get recent sales: date_from cannot be after date_to");
    EXPECT_FALSE(repo.recent_asked.has_value());  // nothing asked for the impossible range

    // The repository is passed by reference, so a flag set after the processor was built still
    // counts. The same request now has two reasons to fail, and the overview comes before recent
    // sales. For its error to be the one reported, the processor must fetch the other figures even
    // when it is going to refuse the recent range; refusing up front would break this expectation.
    repo.overview = true;
    r = reports.GetDashboardAnalytics(Background(), req);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(),
              "failed to get dashboard analytics: failed to get dashboard overview: connection reset");
}

}  // namespace
