#pragma once
#include "db/pool.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/organization_service.hpp"

namespace pos::processor {

class OrganizationProcessorImpl final : public service::OrganizationProcessor {
public:
    // The pool runs sign-up's writes in one transaction.
    OrganizationProcessorImpl(db::Pool& db, OrganizationRepository& organizations, UserRepository& users,
                              OutletRepository& outlets)
        : db_(db), organizations_(organizations), users_(users), outlets_(outlets) {}

    Result<models::CreateOrganizationResponse> CreateOrganization(
        const models::CreateOrganizationRequest& req) override;
    Result<models::OrganizationResponse> GetOrganizationByID(const Uuid& id) override;
    Result<std::pair<std::vector<models::OrganizationResponse>, int64_t>> ListOrganizations(
        const db::Filters& filters, int64_t page, int64_t limit) override;
    Result<models::OrganizationResponse> UpdateOrganization(
        const Uuid& id, const models::UpdateOrganizationRequest& req) override;
    Status DeleteOrganization(const Uuid& id) override;

private:
    db::Pool& db_;
    OrganizationRepository& organizations_;
    UserRepository& users_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
