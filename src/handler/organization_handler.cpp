#include "handler/organization_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/envelope_reply.hpp"
#include "util/parse.hpp"
#include "util/response_writer.hpp"

namespace pos::handler {
namespace {

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

}  // namespace

std::optional<Uuid> OrganizationHandler::PathID(http::Context& c, std::string_view method) {
    auto id = Uuid::Parse(c.Param("id"));
    if (!id) {
        Log(c).Errorf(nullptr, "OrganizationHandler::{} -> Invalid organization ID", method);
        envelope::RequestFailed(c, constants::kCodeMalformed, "Invalid organization ID", method);
    }
    return id;
}

void OrganizationHandler::CreateOrganization(http::Context& c) {
    auto req = binding::Bind<contract::CreateOrganizationRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "OrganizationHandler::CreateOrganization -> request binding failed");
        return envelope::RequestFailed(c, constants::kCodeMissingInput, req.error().Message(), "CreateOrganization");
    }
    // Check failures of the public sign-up are answered but not logged.
    if (auto bad = validator_.ValidateCreateOrganizationRequest(&*req))
        return envelope::RequestFailed(c, bad->code, bad->message, "CreateOrganization");
    auto info = http::FromRequestContext(c.values);
    envelope::Answer(c, "OrganizationHandler", service_.CreateOrganization(info, *req), "CreateOrganization",
           "Failed to create organization from service");
}

void OrganizationHandler::ListOrganizations(http::Context& c) {
    contract::ListOrganizationsRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.plan_type = c.Query("plan_type");
    if (auto bad = validator_.ValidateListOrganizationsRequest(req)) {
        Log(c).Errorf(nullptr, "OrganizationHandler::ListOrganizations -> request validation failed");
        return envelope::RequestFailed(c, bad->code, bad->message, "ListOrganizations");
    }
    envelope::Answer(c, "OrganizationHandler", service_.ListOrganizations(req), "ListOrganizations",
           "Failed to list organizations from service");
}

void OrganizationHandler::GetOrganization(http::Context& c) {
    auto id = PathID(c, "GetOrganization");
    if (!id) return;
    envelope::Answer(c, "OrganizationHandler", service_.GetOrganizationByID(*id), "GetOrganization",
           "Failed to get organization from service");
}

void OrganizationHandler::UpdateOrganization(http::Context& c) {
    auto id = PathID(c, "UpdateOrganization");
    if (!id) return;
    auto req = binding::Bind<contract::UpdateOrganizationRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "OrganizationHandler::UpdateOrganization -> request binding failed");
        return envelope::RequestFailed(c, constants::kCodeMissingInput, "Invalid request body", "UpdateOrganization");
    }
    if (auto bad = validator_.ValidateUpdateOrganizationRequest(&*req)) {
        Log(c).Errorf(nullptr, "OrganizationHandler::UpdateOrganization -> request validation failed");
        return envelope::RequestFailed(c, bad->code, bad->message, "UpdateOrganization");
    }
    envelope::Answer(c, "OrganizationHandler", service_.UpdateOrganization(*id, *req), "UpdateOrganization",
           "Failed to update organization from service");
}

void OrganizationHandler::DeleteOrganization(http::Context& c) {
    auto id = PathID(c, "DeleteOrganization");
    if (!id) return;
    envelope::Answer(c, "OrganizationHandler", service_.DeleteOrganization(*id), "DeleteOrganization",
           "Failed to delete organization from service");
}

}  // namespace pos::handler
