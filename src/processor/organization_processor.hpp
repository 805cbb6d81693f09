/*
 * Carries out the organization service's interface on top of the tenant repositories, reaching
 * users and outlets as well as organizations because sign-up creates one of each.
 */
#pragma once
#include "db/pool.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/organization_service.hpp"

namespace pos::processor {

class OrganizationProcessorImpl final : public service::OrganizationProcessor {
public:
    // The pool runs sign-up's writes, and an update's read and write, in one transaction.
    OrganizationProcessorImpl(db::Pool& db, OrganizationRepository& organizations, UserRepository& users,
                              OutletRepository& outlets)
        : db_(db), organizations_(organizations), users_(users), outlets_(outlets) {}

    Result<contract::CreateOrganizationResponse> CreateOrganization(
        const Ctx& ctx, const contract::CreateOrganizationRequest& req) override;
    Result<entities::Organization> GetOrganizationByID(const Ctx& ctx, const Uuid& id) override;
    Result<contract::ListOrganizationsResponse> ListOrganizations(
        const Ctx& ctx, const contract::ListOrganizationsRequest& req) override;
    Result<entities::Organization> UpdateOrganization(
        const Ctx& ctx, const Uuid& id, const contract::UpdateOrganizationRequest& req) override;
    Status DeleteOrganization(const Ctx& ctx, const Uuid& id) override;

private:
    // The pool and the repositories are held by reference and not owned, so they must outlive this
    // object. Nothing else is stored, so no state of its own passes from one call to the next.
    db::Pool& db_;
    OrganizationRepository& organizations_;
    UserRepository& users_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
