/*
 * Request checks for organizations. Create and update accept a null pointer and report it as a
 * missing body; list takes a reference.
 */
#pragma once
#include "contract/organization_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

class OrganizationValidator {
public:
    Check ValidateCreateOrganizationRequest(const contract::CreateOrganizationRequest* req) const;
    Check ValidateUpdateOrganizationRequest(const contract::UpdateOrganizationRequest* req) const;
    Check ValidateListOrganizationsRequest(const contract::ListOrganizationsRequest& req) const;
};

}  // namespace pos::validator
