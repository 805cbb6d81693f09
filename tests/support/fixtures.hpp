#pragma once
// Tenants made directly in the database, and tokens obtained through the real login.
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.hpp"

namespace pos::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SeededUser {
    Uuid id;
    std::string email;
    std::string password;
    std::string role;
    std::string token;  // from POST /api/v1/auth/login
    Headers Auth() const { return {{"Authorization", "Bearer " + token}}; }
};

struct SeededTenant {
    Uuid organization_id;
    Uuid outlet_id;
    SeededUser admin;
};

// Inserts a user (bcrypt hash of `password`) and logs it in unless `login` is false.
SeededUser SeedUser(TestServer& server, const Uuid& organization_id, const std::string& role,
                    const std::string& password = "password123", std::optional<Uuid> outlet_id = std::nullopt,
                    bool login = true);
// An organization with one outlet (tax rate 0.1) and an admin user.
SeededTenant SeedTenant(TestServer& server, const std::string& admin_role = "admin");
Uuid SeedOutlet(TestServer& server, const Uuid& organization_id, const std::string& name = "Second outlet");

// Logs in through the API; fails the current test when it does not answer 200.
std::string Login(TestServer& server, const std::string& email, const std::string& password);

}  // namespace pos::testing
