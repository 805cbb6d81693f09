/*
 * Describes signing up an organization and administering it afterwards. A sign-up is one flat body
 * that holds the data of three records, the organization, its admin user and its first outlet, and
 * the answer returns these three as nested objects. Later changes go through a body with optional
 * members, and lists are answered as a Page under "organizations". The Contract specializations
 * mark what a sign-up has to contain and tie some texts to the entity columns that hold them.
 */
#pragma once
// Wire records of sign-up and organization administration. An organization is answered as the
// stored record.
#include <optional>
#include <string>
#include <vector>

#include "contract/outlet_contract.hpp"
#include "contract/page.hpp"
#include "contract/user_contract.hpp"
#include "entities/tenant.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using OrganizationResponse = entities::Organization;

// The prefixes organization_, admin_ and outlet_ tell the three records apart in the flat body;
// plan_type has none and belongs to the organization. The optional members are the ones a sign-up
// may leave out.
struct CreateOrganizationRequest {
    std::string organization_name;
    std::optional<std::string> organization_email;
    std::optional<std::string> organization_phone_number;
    std::string plan_type;
    std::string admin_name;
    std::string admin_email;
    std::string admin_password;
    std::string outlet_name;
    std::optional<std::string> outlet_address;
    std::optional<std::string> outlet_timezone;
    std::string outlet_currency;
};

// An empty optional stands for a value that was not sent, so one property can be changed without
// repeating the others.
struct UpdateOrganizationRequest {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone_number;
    std::optional<std::string> plan_type;
};

// Filled from the query string.
struct ListOrganizationsRequest {
    // With 25 organizations and a limit of 10 the answer reports 3 pages. An empty list reports 0,
    // where the list of outlets reports 1.
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;  // the exact name
    std::string plan_type;
};

struct CreateOrganizationResponse {
    OrganizationResponse organization;
    UserResponse admin_user;
    // OutletResponse has no time zone, so the outlet_timezone of the request does not come back in
    // this answer.
    OutletResponse default_outlet;
};

using ListOrganizationsResponse = Page<OrganizationResponse, "organizations">;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateOrganizationRequest> {
    using T = contract::CreateOrganizationRequest;
    static constexpr std::string_view kName = "CreateOrganizationRequest";
    // The "required" entries match the plain string members and the others match the optional
    // ones; keep the two in step when a member changes its type. Each Fits names the entity and
    // column behind the prefixed key: admin_email is held to the email column of User,
    // organization_email to that of Organization.
    static constexpr auto kFields = std::make_tuple(
        F("organization_name", "OrganizationName", &T::organization_name, "required"),
        F("organization_email", "OrganizationEmail", &T::organization_email)
            .Fits<entities::Organization>("email"),
        F("organization_phone_number", "OrganizationPhoneNumber", &T::organization_phone_number),
        F("plan_type", "PlanType", &T::plan_type, "required"),
        F("admin_name", "AdminName", &T::admin_name, "required"),
        F("admin_email", "AdminEmail", &T::admin_email, "required").Fits<entities::User>("email"),
        F("admin_password", "AdminPassword", &T::admin_password, "required"),
        F("outlet_name", "OutletName", &T::outlet_name, "required"),
        F("outlet_address", "OutletAddress", &T::outlet_address),
        F("outlet_timezone", "OutletTimezone", &T::outlet_timezone).Fits<entities::Outlet>("timezone"),
        F("outlet_currency", "OutletCurrency", &T::outlet_currency, "required"));
};

template <>
struct Contract<contract::UpdateOrganizationRequest> {
    using T = contract::UpdateOrganizationRequest;
    static constexpr std::string_view kName = "UpdateOrganizationRequest";
    // Nothing is required, so a body that changes nothing breaks none of these rules. The email is
    // held to the same column as at sign-up.
    static constexpr auto kFields = std::make_tuple(
        F("name", "Name", &T::name), F("email", "Email", &T::email).Fits<entities::Organization>("email"),
        F("phone_number", "PhoneNumber", &T::phone_number), F("plan_type", "PlanType", &T::plan_type));
};

template <>
struct Contract<contract::CreateOrganizationResponse> {
    using T = contract::CreateOrganizationResponse;
    static constexpr std::string_view kName = "CreateOrganizationResponse";
    static constexpr auto kFields = std::make_tuple(F("organization", "Organization", &T::organization),
                                                    F("admin_user", "AdminUser", &T::admin_user),
                                                    F("default_outlet", "DefaultOutlet", &T::default_outlet));
};

}  // namespace pos::binding
