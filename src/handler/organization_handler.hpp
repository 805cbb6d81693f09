#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/organization_processor.hpp"
#include "validator/organization_validator.hpp"

namespace pos::handler {

// Sign-up (public) and the superadmin's organization routes, which reach every organization.
class OrganizationHandler {
public:
    explicit OrganizationHandler(processor::OrganizationProcessor& organizations)
        : organizations_(organizations) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreateOrganization(http::Context& c);
    void ListOrganizations(http::Context& c);
    void GetOrganization(http::Context& c);
    void UpdateOrganization(http::Context& c);
    void DeleteOrganization(http::Context& c);

private:
    processor::OrganizationProcessor& organizations_;
    validator::OrganizationValidator validator_;
};

}  // namespace pos::handler
