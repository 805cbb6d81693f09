/*
 * Declares the organization checks as an interface in pos::handler with its implementation in
 * pos::validator, so callers can depend on the interface alone. An empty Check means the request
 * passed.
 */
#pragma once
#include "contract/organization_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class OrganizationValidator {
public:
    virtual ~OrganizationValidator() = default;
    // Takes a pointer because null is an accepted input, answered with "request body is required".
    virtual validator::Check ValidateCreateOrganizationRequest(
        const contract::CreateOrganizationRequest* req) const = 0;
    virtual validator::Check ValidateUpdateOrganizationRequest(
        const contract::UpdateOrganizationRequest* req) const = 0;
    // page and limit must be filled in before the call, as 0 fails for both.
    virtual validator::Check ValidateListOrganizationsRequest(
        const contract::ListOrganizationsRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

class OrganizationValidatorImpl final : public handler::OrganizationValidator {
public:
    Check ValidateCreateOrganizationRequest(const contract::CreateOrganizationRequest* req) const override;
    Check ValidateUpdateOrganizationRequest(const contract::UpdateOrganizationRequest* req) const override;
    Check ValidateListOrganizationsRequest(const contract::ListOrganizationsRequest& req) const override;
};

}  // namespace pos::validator
