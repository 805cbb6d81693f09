#include "service/organization_service.hpp"

#include "constants/error_codes.hpp"
#include "transformer/tenant_transformer.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "organization_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

}  // namespace

contract::Response OrganizationServiceImpl::CreateOrganization(
    const http::ContextInfo& /*info*/, const contract::CreateOrganizationRequest& req) {
    models::CreateOrganizationRequest m{
        req.organization_name, req.organization_email, req.organization_phone_number,
        req.plan_type,         req.admin_name,         req.admin_email,
        req.admin_password,    req.outlet_name,        req.outlet_address,
        req.outlet_timezone,   req.outlet_currency};
    auto created = organizations_.CreateOrganization(m);
    if (!created) return Failed(created.error());
    return contract::Response::Success(transformer::CreateOrganizationResponseToContract(*created).ToJson());
}

contract::Response OrganizationServiceImpl::GetOrganizationByID(const Uuid& id) {
    auto org = organizations_.GetOrganizationByID(id);
    if (!org) return Failed(org.error());
    return contract::Response::Success(transformer::OrganizationResponseToContract(*org).ToJson());
}

contract::Response OrganizationServiceImpl::ListOrganizations(const contract::ListOrganizationsRequest& req) {
    db::Filters filters;
    if (!req.plan_type.empty()) filters.emplace_back("plan_type", db::P(req.plan_type));
    // The search is an exact match on the name.
    if (!req.search.empty()) filters.emplace_back("name", db::P(req.search));
    auto list = organizations_.ListOrganizations(filters, req.page, req.limit);
    if (!list) return Failed(list.error());
    contract::ListOrganizationsResponse out;
    for (const auto& o : list->first)
        out.organizations.push_back(transformer::OrganizationResponseToContract(o));
    out.total_count = list->second;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = (out.total_count + req.limit - 1) / req.limit;
    return contract::Response::Success(out.ToJson());
}

contract::Response OrganizationServiceImpl::UpdateOrganization(
    const Uuid& id, const contract::UpdateOrganizationRequest& req) {
    models::UpdateOrganizationRequest m{req.name, req.email, req.phone_number, req.plan_type};
    auto org = organizations_.UpdateOrganization(id, m);
    if (!org) return Failed(org.error());
    return contract::Response::Success(transformer::OrganizationResponseToContract(*org).ToJson());
}

contract::Response OrganizationServiceImpl::DeleteOrganization(const Uuid& id) {
    if (auto ok = organizations_.DeleteOrganization(id); !ok) return Failed(ok.error());
    return contract::Response::Success(
        contract::DeleteOrganizationResponse{"Organization deleted successfully"}.ToJson());
}

}  // namespace pos::service
