#pragma once
#include "contract/organization_contract.hpp"
#include "db/pool.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// Sign-up, and the superadmin's administration of every organization. These work across
// organizations by design: sign-up makes a new one, and the superadmin's routes reach any.
class OrganizationProcessor {
public:
    explicit OrganizationProcessor(db::Pool& db) : db_(db) {}

    Result<contract::CreateOrganizationResponse> CreateOrganization(
        const Ctx& ctx, const contract::CreateOrganizationRequest& req);
    Result<entities::Organization> GetOrganizationByID(const Ctx& ctx, const Uuid& id);
    Result<contract::ListOrganizationsResponse> ListOrganizations(
        const Ctx& ctx, const contract::ListOrganizationsRequest& req);
    Result<entities::Organization> UpdateOrganization(const Ctx& ctx, const Uuid& id,
                                                      const contract::UpdateOrganizationRequest& req);
    Status DeleteOrganization(const Ctx& ctx, const Uuid& id);

private:
    db::Pool& db_;
};

}  // namespace pos::processor
