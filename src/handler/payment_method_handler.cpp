/*
 * Answers the payment method endpoints. Operations on a single method take its id from the path,
 * while the two listings are tied to the caller's organization, taken from the request context.
 * Input is bound and, for create, list and update, validated before the service runs; Envelope
 * then turns the service's result into the reply.
 */
#include "handler/payment_method_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "PaymentMethodHandler";

// Used by get, update and delete; an empty result means the operation must stop.
std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid payment method ID"); }

}  // namespace

void PaymentMethodHandler::CreatePaymentMethod(http::Context& c) {
    Reply r(c, kHandler, "CreatePaymentMethod");
    auto req = r.Bind<contract::CreatePaymentMethodRequest>();
    if (!req) return;
    if (auto bad = validator_.ValidateCreatePaymentMethodRequest(*req)) return r.Invalid(*bad);
    r.Envelope(service_.CreatePaymentMethod(r.ctx(), *req), "Failed to create payment method from service");
}

void PaymentMethodHandler::ListPaymentMethods(http::Context& c) {
    Reply r(c, kHandler, "ListPaymentMethods");
    contract::ListPaymentMethodsRequest req;
    req.organization_id = r.ctx().caller.OrganizationID;  // never the query's organization_id
    // Paging text that does not parse is ignored, so limit=abc keeps the initial limit instead of
    // failing the request.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    // An empty type leaves the filter as it was, so it is not taken for a type to match.
    if (auto type = c.Query("type"); !type.empty()) req.type = type;
    // Parsing decides, not the value: is_active=false does set the filter.
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto bad = validator_.ValidateListPaymentMethodsRequest(req)) return r.Invalid(*bad);
    r.Envelope(service_.ListPaymentMethods(r.ctx(), req), "Failed to list payment methods from service");
}

void PaymentMethodHandler::GetPaymentMethod(http::Context& c) {
    Reply r(c, kHandler, "GetPaymentMethod");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.GetPaymentMethodByID(r.ctx(), *id), "Failed to get payment method from service");
}

void PaymentMethodHandler::UpdatePaymentMethod(http::Context& c) {
    Reply r(c, kHandler, "UpdatePaymentMethod");
    auto id = PathID(r);
    if (!id) return;
    // Bound only after the id is accepted, so a bad id is answered before a bad body.
    auto req = r.Bind<contract::UpdatePaymentMethodRequest>("Invalid request body");
    if (!req) return;
    if (auto bad = validator_.ValidateUpdatePaymentMethodRequest(*req)) return r.Invalid(*bad);
    r.Envelope(service_.UpdatePaymentMethod(r.ctx(), *id, *req),
               "Failed to update payment method from service");
}

void PaymentMethodHandler::DeletePaymentMethod(http::Context& c) {
    Reply r(c, kHandler, "DeletePaymentMethod");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.DeletePaymentMethod(r.ctx(), *id), "Failed to delete payment method from service");
}

void PaymentMethodHandler::GetActivePaymentMethodsByOrganization(http::Context& c) {
    Reply r(c, kHandler, "GetActivePaymentMethodsByOrganization");
    auto org = Uuid::Parse(c.Param("organization_id"));
    // The parse is tested first because *org may not be read when it is empty. An unreadable id
    // and the id of another organization get the same answer, so the reply does not tell the
    // caller which it was. Past this point *org equals the caller's own organization.
    if (!org || *org != r.ctx().caller.OrganizationID)
        return r.RequestFailed(constants::kCodeMalformed, "Invalid organization ID",
                               "Invalid organization ID");
    r.Envelope(service_.GetActivePaymentMethodsByOrganization(r.ctx(), *org),
               "Failed to get active payment methods from service");
}

}  // namespace pos::handler
