/*
 * Declares the create, list, get, update and delete endpoints for organizations, which share one
 * service and one validator and keep no state of their own between requests.
 */
#pragma once
#include "http/context.hpp"
#include "service/organization_service.hpp"
#include "validator/organization_validator.hpp"

namespace pos::handler {

class OrganizationHandler {
public:
    OrganizationHandler(OrganizationService& service, OrganizationValidator& validator)
        : service_(service), validator_(validator) {}

    void CreateOrganization(http::Context& c);
    void ListOrganizations(http::Context& c);
    void GetOrganization(http::Context& c);
    void UpdateOrganization(http::Context& c);
    void DeleteOrganization(http::Context& c);

private:
    // References, not owned: both objects must live as long as the handler.
    OrganizationService& service_;
    OrganizationValidator& validator_;
};

}  // namespace pos::handler
