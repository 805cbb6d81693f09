#pragma once
#include <utility>
#include <vector>

#include "contract/organization_contract.hpp"
#include "contract/response.hpp"
#include "db/query.hpp"
#include "http/context.hpp"
#include "models/organization_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the organization service needs from the processor.
class OrganizationProcessor {
public:
    virtual ~OrganizationProcessor() = default;
    virtual Result<models::CreateOrganizationResponse> CreateOrganization(
        const models::CreateOrganizationRequest& req) = 0;
    virtual Result<models::OrganizationResponse> GetOrganizationByID(const Uuid& id) = 0;
    // Filters are column = value pairs chosen by the service, never by the client.
    virtual Result<std::pair<std::vector<models::OrganizationResponse>, int64_t>> ListOrganizations(
        const db::Filters& filters, int64_t page, int64_t limit) = 0;
    virtual Result<models::OrganizationResponse> UpdateOrganization(
        const Uuid& id, const models::UpdateOrganizationRequest& req) = 0;
    virtual Status DeleteOrganization(const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

class OrganizationService {
public:
    virtual ~OrganizationService() = default;
    virtual contract::Response CreateOrganization(const http::ContextInfo& info,
                                                  const contract::CreateOrganizationRequest& req) = 0;
    virtual contract::Response GetOrganizationByID(const Uuid& id) = 0;
    virtual contract::Response ListOrganizations(const contract::ListOrganizationsRequest& req) = 0;
    virtual contract::Response UpdateOrganization(const Uuid& id,
                                                  const contract::UpdateOrganizationRequest& req) = 0;
    virtual contract::Response DeleteOrganization(const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class OrganizationServiceImpl final : public handler::OrganizationService {
public:
    explicit OrganizationServiceImpl(OrganizationProcessor& organizations) : organizations_(organizations) {}
    contract::Response CreateOrganization(const http::ContextInfo& info,
                                          const contract::CreateOrganizationRequest& req) override;
    contract::Response GetOrganizationByID(const Uuid& id) override;
    contract::Response ListOrganizations(const contract::ListOrganizationsRequest& req) override;
    contract::Response UpdateOrganization(const Uuid& id,
                                          const contract::UpdateOrganizationRequest& req) override;
    contract::Response DeleteOrganization(const Uuid& id) override;

private:
    OrganizationProcessor& organizations_;
};

}  // namespace pos::service
