/*
 * Handles organization requests, with creation open to callers who are not signed in and the
 * remaining routes behind the superadmin guard. Mount has the Wire own the processor and the
 * handler, then declares the two sets of routes. The request methods share a shape: make an Answer
 * from the context and an Op constant, gather and validate input, call organizations_ and give
 * Answer the result. A refused step ends the method at once, so the processor sees just input that
 * passed.
 */
#include "handler/organization_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OrganizationHandler";
constexpr std::string_view kEntity = "organization_service";

// The last Op member, the success line, is left out here and in the constants below, so it keeps
// its default. The other texts are in the order handler, method, family, code, entity, failure.
constexpr Op kCreate{kHandler,         "CreateOrganization",
                     Family::Envelope, constants::kCodeInternal,
                     kEntity,          "Failed to create organization from service"};
constexpr Op kList{kHandler,         "ListOrganizations",
                   Family::Envelope, constants::kCodeInternal,
                   kEntity,          "Failed to list organizations from service"};
constexpr Op kGet{kHandler,         "GetOrganization",
                  Family::Envelope, constants::kCodeInternal,
                  kEntity,          "Failed to get organization from service"};
constexpr Op kUpdate{kHandler,         "UpdateOrganization",
                     Family::Envelope, constants::kCodeInternal,
                     kEntity,          "Failed to update organization from service"};
constexpr Op kDelete{kHandler,         "DeleteOrganization",
                     Family::Envelope, constants::kCodeInternal,
                     kEntity,          "Failed to delete organization from service"};

// Callers need just test for an empty result and return; they add no reply to a refused id.
std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid organization ID"); }

}  // namespace

void OrganizationHandler::Mount(app::Wire& w) {
    // Built before the handler, which keeps a reference to it for as long as it lives.
    auto& organizations = w.Own<processor::OrganizationProcessor>(w.db);
    auto* h = &w.Own<OrganizationHandler>(organizations);
    // h is copied into the lambda as a pointer to the handler the Wire owns, so the routes do not
    // rest on a local of Mount.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Sign-up: no caller yet.
        r.v1.Group("/organizations").POST("", Op(h, &OrganizationHandler::CreateOrganization));
        // Every organization, for the superadmin only.
        auto all = r.authed.Group("/organizations", {r.superadmin});
        // These share the /organizations prefix with sign-up but come from the authed group.
        // Moving one to the v1 group would drop its superadmin guard.
        all.GET("", Op(h, &OrganizationHandler::ListOrganizations));
        all.GET("/:id", Op(h, &OrganizationHandler::GetOrganization));
        all.PUT("/:id", Op(h, &OrganizationHandler::UpdateOrganization));
        all.DELETE("/:id", Op(h, &OrganizationHandler::DeleteOrganization));
    });
}

void OrganizationHandler::CreateOrganization(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateOrganizationRequest>();
    if (!req) return;
    // The public sign-up leaves its refusals to the client: no log line.
    if (auto bad = validator_.ValidateCreateOrganizationRequest(&*req)) return a.Fail(FromCheck(*bad));
    a(organizations_.CreateOrganization(a.ctx(), *req));
}

void OrganizationHandler::ListOrganizations(http::Context& c) {
    Answer a(c, kList);
    contract::ListOrganizationsRequest req;
    // Paging is read by the shared helper, and the two filters are copied as plain text. Nothing
    // is judged until the validator sees the whole request.
    ReadPage(c, req);
    req.search = c.Query("search");
    req.plan_type = c.Query("plan_type");
    if (!a.Check(validator_.ValidateListOrganizationsRequest(req))) return;
    a(organizations_.ListOrganizations(a.ctx(), req));
}

void OrganizationHandler::GetOrganization(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(organizations_.GetOrganizationByID(a.ctx(), *id));
}

void OrganizationHandler::UpdateOrganization(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateOrganizationRequest>("Invalid request body");
    // The validator takes a pointer to the value inside req, so the empty test must come first.
    // The same object then goes on to the processor.
    if (!req || !a.Check(validator_.ValidateUpdateOrganizationRequest(&*req))) return;
    a(organizations_.UpdateOrganization(a.ctx(), *id, *req));
}

void OrganizationHandler::DeleteOrganization(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    OrderedJson data = OrderedJson::object();
    // Fixed confirmation data, passed to Answer together with the delete's result.
    data["message"] = "Organization deleted successfully";
    a(organizations_.DeleteOrganization(a.ctx(), *id), data);
}

}  // namespace pos::handler
