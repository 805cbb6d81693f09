/*
 * Answers organization requests with finished envelopes. Each call is handed to the processor as
 * it came, with no checks of its own, and the result is then turned into either serialized success
 * data or an error envelope labelled with this service's name.
 */
#include "service/organization_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "organization_service";

// Shared by Answer and the delete path, so both report errors in the same form.
contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

// The result is dereferenced only after the error case has returned.
template <class T>
contract::Response Answer(const Result<T>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response OrganizationServiceImpl::CreateOrganization(
    const Ctx& ctx, const contract::CreateOrganizationRequest& req) {
    return Answer(organizations_.CreateOrganization(ctx, req));
}

contract::Response OrganizationServiceImpl::GetOrganizationByID(const Ctx& ctx, const Uuid& id) {
    return Answer(organizations_.GetOrganizationByID(ctx, id));
}

contract::Response OrganizationServiceImpl::ListOrganizations(const Ctx& ctx,
                                                              const contract::ListOrganizationsRequest& req) {
    return Answer(organizations_.ListOrganizations(ctx, req));
}

contract::Response OrganizationServiceImpl::UpdateOrganization(
    const Ctx& ctx, const Uuid& id, const contract::UpdateOrganizationRequest& req) {
    return Answer(organizations_.UpdateOrganization(ctx, id, req));
}

// The processor returns a bare status, so the success body is built here from a typed response
// with a fixed message. It goes through the same serialization as the other answers.
contract::Response OrganizationServiceImpl::DeleteOrganization(const Ctx& ctx, const Uuid& id) {
    if (auto ok = organizations_.DeleteOrganization(ctx, id); !ok) return Failed(ok.error());
    return contract::Response::Success(
        json::RawOf(contract::DeleteOrganizationResponse{"Organization deleted successfully"}));
}

}  // namespace pos::service
