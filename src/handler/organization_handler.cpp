/*
 * Answers the organization endpoints. Each operation builds a Reply, reads its input from the
 * path, query or body, and hands the service's result to Envelope. Where a validator is used, it
 * runs last before the service, so a refused request never reaches it. A missing path id or body
 * ends the operation at once.
 */
#include "handler/organization_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OrganizationHandler";

// Shared by the get, update and delete operations, so a bad id is refused with the same text in
// all three.
std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid organization ID"); }

}  // namespace

void OrganizationHandler::CreateOrganization(http::Context& c) {
    Reply r(c, kHandler, "CreateOrganization");
    auto req = r.Bind<contract::CreateOrganizationRequest>();
    if (!req) return;
    // A refusal here goes through InvalidUnlogged, while listing and updating use Invalid.
    if (auto bad = validator_.ValidateCreateOrganizationRequest(&*req)) return r.InvalidUnlogged(*bad);
    r.Envelope(service_.CreateOrganization(r.ctx(), *req), "Failed to create organization from service");
}

void OrganizationHandler::ListOrganizations(http::Context& c) {
    Reply r(c, kHandler, "ListOrganizations");
    contract::ListOrganizationsRequest req;
    // Text that does not parse is not an error: page=abc leaves req.page at its initial value, and
    // the validator then judges that value.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.plan_type = c.Query("plan_type");
    if (auto bad = validator_.ValidateListOrganizationsRequest(req)) return r.Invalid(*bad);
    r.Envelope(service_.ListOrganizations(r.ctx(), req), "Failed to list organizations from service");
}

void OrganizationHandler::GetOrganization(http::Context& c) {
    Reply r(c, kHandler, "GetOrganization");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.GetOrganizationByID(r.ctx(), *id), "Failed to get organization from service");
}

void OrganizationHandler::UpdateOrganization(http::Context& c) {
    Reply r(c, kHandler, "UpdateOrganization");
    auto id = PathID(r);
    if (!id) return;
    // The id has already been accepted, so a request with both a bad id and a bad body is answered
    // for the id.
    auto req = r.Bind<contract::UpdateOrganizationRequest>("Invalid request body");
    if (!req) return;
    if (auto bad = validator_.ValidateUpdateOrganizationRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.UpdateOrganization(r.ctx(), *id, *req), "Failed to update organization from service");
}

void OrganizationHandler::DeleteOrganization(http::Context& c) {
    Reply r(c, kHandler, "DeleteOrganization");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.DeleteOrganization(r.ctx(), *id), "Failed to delete organization from service");
}

}  // namespace pos::handler
