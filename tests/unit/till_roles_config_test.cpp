// `auth.till-roles`: admins and managers unless the file says otherwise; a list naming anything
// but the organization roles, or nothing, stops the start-up.
#include <gtest/gtest.h>

#include "config/config.hpp"

using namespace pos::config;

// Keys are matched without regard to case, as "AUTH" and "Till-Roles" show, but role names are
// not: "Cashier" is refused where "cashier" is accepted.
TEST(TillRolesConfigTest, DefaultsToAdminsAndManagersAndRefusesWhatIsNoRole) {
    struct Case {
        const char* yaml;
        // An empty list can stand for refusal because no accepted configuration yields one: `[]`
        // is itself refused and a missing key gives the defaults.
        std::vector<std::string> roles;  // empty: refused
        const char* reason = "";
    } cases[] = {
        {"log:\n  log_level: info\n", {"admin", "manager"}},
        {"auth:\n", {"admin", "manager"}},
        {"auth:\n  till-roles: [admin, manager, cashier]\n", {"admin", "manager", "cashier"}},
        {"AUTH:\n  Till-Roles:\n    - cashier\n    - waiter\n", {"cashier", "waiter"}},
        {"auth:\n  till-roles: []\n", {}, "'till-roles' must name at least one role"},
        {"auth:\n  till-roles: [admin, Cashier]\n", {}, "'Cashier' is not a role"},
        {"auth:\n  till-roles: [superadmin]\n", {}, "'superadmin' is not a role"},
        {"auth:\n  till-roles: cashier\n", {}, "'till-roles' expected a list"},
        {"auth:\n  till-roles: [[cashier]]\n", {}, "'till-roles' expected a list of text values"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseYaml(c.yaml);
        if (c.roles.empty()) {
            // Has to stop the test here, since `error()` may be read only when there is no value.
            ASSERT_FALSE(parsed.has_value()) << c.yaml;
            EXPECT_EQ(parsed.error().kind, LoadFailure::Unmarshal);
            EXPECT_NE(parsed.error().reason.find(c.reason), std::string::npos) << parsed.error().reason;
        } else {
            // The streamed `error()` is evaluated only if the assertion fails, which is when an
            // error exists.
            ASSERT_TRUE(parsed.has_value()) << c.yaml << parsed.error().reason;
            EXPECT_EQ(parsed->auth_rules.TillRoles, c.roles) << c.yaml;
        }
    }
}
