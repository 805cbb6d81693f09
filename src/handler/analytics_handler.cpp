/*
 * Turns report requests into service calls. Each handler builds a Reply, lets Query bind the URL
 * parameters its report reads, converts the bound query to the service's model and hands the
 * service result to Answer. Query writes the failure reply itself, so a handler that gets nullopt
 * must return without answering again. The profit and loss conversion is the one conversion here
 * whose failure is checked, and it answers as a bad request, not as an internal error.
 */
#include "handler/analytics_handler.hpp"

#include "transformer/analytics_transformer.hpp"
#include "transformer/order_transformer.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kInvalidRequest = "invalid_request";
constexpr std::string_view kInternal = "internal_error";

// The UUID parser's wording: a known length with bad digits, or a wrong length.
std::string UuidMessage(std::string_view text) {
    // Meant for text Uuid::Parse has already refused, since the digits are not looked at here. 35
    // characters give "invalid UUID length: 35"; 36 characters with a bad digit give the format
    // message.
    const size_t n = text.size();
    if (n == 32 || n == 36 || n == 38 || n == 45) return "invalid UUID format";
    return fmt::format("invalid UUID length: {}", n);
}

template <class T>
void Answer(Reply& r, const Result<T>& result) {
    // Input errors have been answered before this point, so whatever fails here is reported as
    // internal.
    if (!result) return r.Failure(kInternal, result.error().Message());
    r.Success(*result);
}

}  // namespace

std::optional<contract::AnalyticsQuery> AnalyticsHandler::Query(Reply& r, Reads reads) {
    auto& c = r.http();
    contract::AnalyticsQuery q;
    // The dates are passed on as text; nothing in this function checks them.
    q.date_from = c.Query("date_from");
    q.date_to = c.Query("date_to");
    // An empty value names no outlet.
    if (auto text = c.QueryOpt("outlet_id"); text && !text->empty()) {
        q.outlet_id = Uuid::Parse(*text);
        if (!q.outlet_id) {
            r.Failure(kInvalidRequest, UuidMessage(*text));
            return std::nullopt;
        }
    }
    // Unlike the outlet, a group_by that is present but empty is still copied over the default.
    if (reads.group_by)
        if (auto text = c.QueryOpt("group_by")) q.group_by = *text;
    if (reads.limit)
        if (auto text = c.QueryOpt("limit")) {
            // A limit that does not parse is refused, while an absent one leaves the contract's
            // default.
            auto n = transformer::QueryInteger(*text);
            if (!n) {
                r.Failure(kInvalidRequest, n.error().Message());
                return std::nullopt;
            }
            q.limit = *n;
        }
    if (reads.organization_id)
        if (auto text = c.QueryOpt("organization_id"); text && !text->empty() && !Uuid::Parse(*text)) {
            r.Failure(kInvalidRequest, UuidMessage(*text));
            return std::nullopt;
        }
    // Taken from the caller's context whatever the URL said, so the query string cannot select
    // another organization.
    q.organization_id = r.ctx().caller.OrganizationID;
    return q;
}

void AnalyticsHandler::GetPaymentMethodAnalytics(http::Context& c) {
    Reply r(c, kName, "GetPaymentMethodAnalytics");
    auto q = Query(r, {.group_by = true, .organization_id = true});
    if (!q) return;
    Answer(r, service_.GetPaymentMethodAnalytics(r.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetSalesAnalytics(http::Context& c) {
    Reply r(c, kName, "GetSalesAnalytics");
    auto q = Query(r, {.group_by = true});
    if (!q) return;
    Answer(r, service_.GetSalesAnalytics(r.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetProductAnalytics(http::Context& c) {
    Reply r(c, kName, "GetProductAnalytics");
    auto q = Query(r, {.limit = true});
    if (!q) return;
    Answer(r, service_.GetProductAnalytics(r.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetDashboardAnalytics(http::Context& c) {
    Reply r(c, kName, "GetDashboardAnalytics");
    // With no flags set, a group_by or limit in the URL is ignored, not refused.
    auto q = Query(r, {});
    if (!q) return;
    Answer(r, service_.GetDashboardAnalytics(r.ctx(), transformer::AnalyticsContractToModel(*q)));
}

void AnalyticsHandler::GetProfitLossAnalytics(http::Context& c) {
    Reply r(c, kName, "GetProfitLossAnalytics");
    auto q = Query(r, {.group_by = true});
    if (!q) return;
    auto req = transformer::ProfitLossAnalyticsContractToModel(*q);
    if (!req) return r.Failure(kInvalidRequest, req.error().Message());
    Answer(r, service_.GetProfitLossAnalytics(r.ctx(), *req));
}

}  // namespace pos::handler
