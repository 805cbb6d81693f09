/*
 * Data carriers for signing up, changing and returning an organization, and the set of plan names
 * with its check. Sign-up takes organization, first admin and first outlet in one flat request and
 * answers with the three as separate objects.
 */
#pragma once
// Internal models of organizations and sign-up, between service and processor.
#include <optional>
#include <string>

#include "models/outlet_model.hpp"
#include "models/user_model.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

using PlanType = std::string;
inline constexpr std::string_view kPlanBasic = "basic";
inline constexpr std::string_view kPlanPremium = "premium";
inline constexpr std::string_view kPlanEnterprise = "enterprise";

// Exact, case-sensitive.
inline bool IsPlanType(std::string_view s) {
    // PlanType is a plain string, so the compiler accepts any text and only this test tells a
    // known plan; "Premium" and an empty string both give false. A new plan needs its constant
    // added here too.
    return s == kPlanBasic || s == kPlanPremium || s == kPlanEnterprise;
}

struct CreateOrganizationRequest {
    std::string organization_name;
    std::optional<std::string> organization_email;
    std::optional<std::string> organization_phone_number;
    PlanType plan_type;
    std::string admin_name;
    std::string admin_email;
    std::string admin_password;
    std::string outlet_name;
    std::optional<std::string> outlet_address;
    std::optional<std::string> outlet_timezone;
    std::string outlet_currency;
};

// An unset plan_type differs from an empty string, which IsPlanType would reject.
struct UpdateOrganizationRequest {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone_number;
    std::optional<PlanType> plan_type;
};

struct OrganizationResponse {
    Uuid id;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone_number;
    PlanType plan_type;
    TimePoint created_at{};
    TimePoint updated_at{};
};

struct CreateOrganizationResponse {
    OrganizationResponse organization;
    User admin_user;
    OutletResponse default_outlet;
};

}  // namespace pos::models
