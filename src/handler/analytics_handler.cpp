/*
 * Answers five GET report routes under /analytics, open to admins and managers. Each handler makes
 * an Answer for its operation, lets Query bind the query string, converts the contract to the
 * processor's model and hands the processor's result to the Answer, which writes the response.
 * Query answers a bad parameter itself, so a handler that gets nullopt must return without writing
 * anything more. The organization comes from the caller's context, not from the URL.
 */
#include "handler/analytics_handler.hpp"

#include "handler/answer_operation.hpp"
#include "repository/analytics_repository.hpp"
#include "transformer/analytics_transformer.hpp"
#include "transformer/order_transformer.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "AnalyticsHandler";
// The last empty initializer replaces the default success text "Success", so Done logs no line for
// a report. Answer keeps only a reference to its Op, so these have to outlive the request.
constexpr Op kPaymentMethods{kHandler, "GetPaymentMethodAnalytics", Family::Operation, {}, {}, {}, {}};
constexpr Op kSales{kHandler, "GetSalesAnalytics", Family::Operation, {}, {}, {}, {}};
constexpr Op kProducts{kHandler, "GetProductAnalytics", Family::Operation, {}, {}, {}, {}};
constexpr Op kDashboard{kHandler, "GetDashboardAnalytics", Family::Operation, {}, {}, {}, {}};
constexpr Op kProfitLoss{kHandler, "GetProfitLossAnalytics", Family::Operation, {}, {}, {}, {}};

// A query value that does not read, in the parser's words.
Error BadQuery(std::string message, std::string_view field) {
    // Under the default version the non-empty legacy code takes FailEnvelope into its request
    // check branch, which writes that code instead of the operation's own.
    return errors::Invalid(std::move(message), check_code::kMalformed, std::string(field))
        .WithLegacy(operation_code::kInvalidRequest);
}

}  // namespace

void AnalyticsHandler::Mount(app::Wire& w) {
    // The reports only read: they may go to a standby.
    auto& repo = w.Own<repository::AnalyticsRepositoryImpl>(w.reads);
    auto& reports = w.Own<processor::AnalyticsProcessor>(repo);
    auto* h = &w.Own<AnalyticsHandler>(reports);
    // h is captured by value, so the lambda does not depend on a local of Mount. Inside it Op
    // means http::Op, not the operation description used above.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        auto analytics = r.authed.Group("/analytics", {r.admin_or_manager});
        analytics.GET("/payment-methods", Op(h, &AnalyticsHandler::GetPaymentMethodAnalytics));
        analytics.GET("/sales", Op(h, &AnalyticsHandler::GetSalesAnalytics));
        analytics.GET("/products", Op(h, &AnalyticsHandler::GetProductAnalytics));
        analytics.GET("/dashboard", Op(h, &AnalyticsHandler::GetDashboardAnalytics));
        analytics.GET("/profit-loss", Op(h, &AnalyticsHandler::GetProfitLossAnalytics));
    });
}

std::optional<contract::AnalyticsQuery> AnalyticsHandler::Query(Answer& a, Reads reads) {
    auto& c = a.http();
    contract::AnalyticsQuery q;
    q.date_from = c.Query("date_from");
    q.date_to = c.Query("date_to");
    // An empty value names no outlet.
    if (auto text = c.QueryOpt("outlet_id"); text && !text->empty()) {
        q.outlet_id = Uuid::Parse(*text);
        if (!q.outlet_id) {
            a.Fail(BadQuery(UuidFailure(*text), "outlet_id"));
            return std::nullopt;
        }
    }
    if (reads.group_by)
        if (auto text = c.QueryOpt("group_by")) q.group_by = *text;
    if (reads.limit)
        if (auto text = c.QueryOpt("limit")) {
            // Unlike the two ids, a limit that is present but empty still goes to the parser.
            auto n = transformer::QueryInteger(*text);
            if (!n) {
                a.Fail(BadQuery(n.error().Message(), "limit"));
                return std::nullopt;
            }
            q.limit = *n;
        }
    if (reads.organization_id)
        if (auto text = c.QueryOpt("organization_id"); text && !text->empty() && !Uuid::Parse(*text)) {
            a.Fail(BadQuery(UuidFailure(*text), "organization_id"));
            return std::nullopt;
        }
    // A well-formed organization_id in the URL passes the check above and changes nothing here.
    q.organization_id = a.ctx().caller.OrganizationID;
    return q;
}

void AnalyticsHandler::GetPaymentMethodAnalytics(http::Context& c) {
    Answer a(c, kPaymentMethods);
    auto q = Query(a, {.group_by = true, .organization_id = true});
    if (!q) return;
    a(reports_.GetPaymentMethodAnalytics(a.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetSalesAnalytics(http::Context& c) {
    Answer a(c, kSales);
    auto q = Query(a, {.group_by = true});
    if (!q) return;
    a(reports_.GetSalesAnalytics(a.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetProductAnalytics(http::Context& c) {
    Answer a(c, kProducts);
    auto q = Query(a, {.limit = true});
    if (!q) return;
    a(reports_.GetProductAnalytics(a.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetDashboardAnalytics(http::Context& c) {
    Answer a(c, kDashboard);
    // With no flag set, group_by, limit and organization_id are not looked at, so limit=abc is no
    // error on this route.
    auto q = Query(a, {});
    if (!q) return;
    a(reports_.GetDashboardAnalytics(a.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetProfitLossAnalytics(http::Context& c) {
    Answer a(c, kProfitLoss);
    auto q = Query(a, {.group_by = true});
    if (!q) return;
    // This conversion can fail, unlike the one the other reports use; the processor is then not
    // called.
    auto req = transformer::ProfitLossAnalyticsContractToModel(*q);
    if (!req) return a.Fail(BadQuery(req.error().Message(), {}));  // either date
    a(reports_.GetProfitLossAnalytics(a.ctx(), *req));
}

}  // namespace pos::handler
