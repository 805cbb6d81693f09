#pragma once
// Internal models of users, between service and processor.
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct User {
    Uuid id;
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    std::string name;
    std::string email;
    std::string role;
    Json permissions = Json::object();
    bool is_active = false;
    TimePoint created_at{};
    TimePoint updated_at{};
};

struct CreateUserRequest {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    std::string name;
    std::string email;
    std::string password;
    std::string role;
    std::optional<Json> permissions;
};

struct UpdateUserRequest {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> role;
    std::optional<Uuid> outlet_id;
    std::optional<bool> is_active;
    std::optional<Json> permissions;
};

struct ChangePasswordRequest {
    std::string current_password;
    std::string new_password;
};

// "%+v"-style text of a user, for log lines (never the password hash).
std::string Describe(const User& u);

}  // namespace pos::models
