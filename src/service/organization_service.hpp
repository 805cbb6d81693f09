/*
 * Separates organization requests from the work behind them with two interfaces and a class that
 * joins them. Callers above use the handler-side interface and receive envelopes, while the
 * processor below returns results and knows nothing of envelopes. The joining class holds a
 * reference to the processor, which has to be created first and destroyed last.
 */
#pragma once
#include "contract/organization_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the organization service needs from the processor.
class OrganizationProcessor {
public:
    // Lets an implementation be deleted through this interface.
    virtual ~OrganizationProcessor() = default;
    // Creation has a response type of its own, while reading and updating share
    // OrganizationResponse.
    virtual Result<contract::CreateOrganizationResponse> CreateOrganization(
        const Ctx& ctx, const contract::CreateOrganizationRequest& req) = 0;
    virtual Result<contract::OrganizationResponse> GetOrganizationByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<contract::ListOrganizationsResponse> ListOrganizations(
        const Ctx& ctx, const contract::ListOrganizationsRequest& req) = 0;
    virtual Result<contract::OrganizationResponse> UpdateOrganization(
        const Ctx& ctx, const Uuid& id, const contract::UpdateOrganizationRequest& req) = 0;
    // Carries no data on success; the service supplies the message.
    virtual Status DeleteOrganization(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Success and failure share one return type, so a caller needs no error branch of its own to
// obtain something to send.
class OrganizationService {
public:
    virtual ~OrganizationService() = default;
    virtual contract::Response CreateOrganization(const Ctx& ctx,
                                                  const contract::CreateOrganizationRequest& req) = 0;
    virtual contract::Response GetOrganizationByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response ListOrganizations(const Ctx& ctx,
                                                 const contract::ListOrganizationsRequest& req) = 0;
    virtual contract::Response UpdateOrganization(const Ctx& ctx, const Uuid& id,
                                                  const contract::UpdateOrganizationRequest& req) = 0;
    virtual contract::Response DeleteOrganization(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class OrganizationServiceImpl final : public handler::OrganizationService {
public:
    // Stores the reference without calling the processor, so construction does no organization
    // work.
    explicit OrganizationServiceImpl(OrganizationProcessor& organizations) : organizations_(organizations) {}
    contract::Response CreateOrganization(const Ctx& ctx,
                                          const contract::CreateOrganizationRequest& req) override;
    contract::Response GetOrganizationByID(const Ctx& ctx, const Uuid& id) override;
    contract::Response ListOrganizations(const Ctx& ctx,
                                         const contract::ListOrganizationsRequest& req) override;
    contract::Response UpdateOrganization(const Ctx& ctx, const Uuid& id,
                                          const contract::UpdateOrganizationRequest& req) override;
    contract::Response DeleteOrganization(const Ctx& ctx, const Uuid& id) override;

private:
    // Borrowed, not owned. Calls on this service reach the object that was passed to the
    // constructor, for the service's whole life.
    OrganizationProcessor& organizations_;
};

}  // namespace pos::service
