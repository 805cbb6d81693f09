/*
 * Lists, reads and updates outlets. The path or query is read first, then the body if there is
 * one, then the validator runs, and the service is called last with the caller's context. Any
 * refusal returns before the service is reached.
 */
#include "handler/outlet_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OutletHandler";

std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid outlet ID"); }

}  // namespace

void OutletHandler::ListOutlets(http::Context& c) {
    Reply r(c, kHandler, "ListOutlets");
    contract::ListOutletsRequest req;
    // A page or limit that does not parse is passed over and the request's initial value stands.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    // Set only when text was given, so an empty type does not overwrite the field's initial value.
    if (auto type = c.Query("business_type"); !type.empty()) req.business_type = type;
    // The test is whether the text parsed, not what it says: is_active=false still sets the field,
    // to false.
    if (auto active = util::ParseBool(c.Query("is_active"))) req.is_active = *active;
    if (auto bad = validator_.ValidateListOutletsRequest(req)) return r.Invalid(*bad);
    r.Envelope(service_.ListOutlets(r.ctx(), req), "Failed to list outlets from service");
}

void OutletHandler::GetOutlet(http::Context& c) {
    Reply r(c, kHandler, "GetOutlet");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.GetOutletByID(r.ctx(), *id), "Failed to get outlet from service");
}

void OutletHandler::UpdateOutlet(http::Context& c) {
    Reply r(c, kHandler, "UpdateOutlet");
    auto id = PathID(r);
    if (!id) return;
    // A body that does not bind is answered as malformed here, not as missing input.
    auto req = binding::Bind<contract::UpdateOutletRequest>(c.request.body);
    if (!req)
        return r.RequestFailed(constants::kCodeMalformed, "Invalid request body", "Failed to bind JSON",
                               &req.error());
    if (auto bad = validator_.ValidateUpdateOutletRequest(*req)) return r.Invalid(*bad);
    r.Envelope(service_.UpdateOutlet(r.ctx(), *id, *req), "Failed to update outlet from service");
}

}  // namespace pos::handler
