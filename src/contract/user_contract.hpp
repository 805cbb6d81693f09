#pragma once
// Wire records of the users and authentication endpoints. A user is answered as the stored
// record, without its password hash.
#include <optional>
#include <string>
#include <vector>

#include "contract/page.hpp"
#include "entities/tenant.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using UserResponse = entities::User;

// Only outlet_id and permissions can be marked as absent; the record cannot tell an omitted name
// or email from an empty one. The password is held as a plain string, so keep this record out of
// log text.
struct CreateUserRequest {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    std::string name;
    std::string email;
    std::string password;
    std::string role;
    std::optional<Json> permissions;
};

// Unset means the field was not given, so is_active set to false stays distinct from is_active
// left out. The record has no password or organization_id; a new password travels in
// ChangePasswordRequest.
struct UpdateUserRequest {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> role;
    std::optional<Uuid> outlet_id;
    std::optional<bool> is_active;
    std::optional<Json> permissions;
};

// Carries no user id, so the account has to be identified by something other than this record.
struct ChangePasswordRequest {
    std::string current_password;
    std::string new_password;
};

// Filled from the query string; role, outlet and activity are accepted but do not narrow the list.
struct ListUsersRequest {
    // The defaults stand for the first page of ten. Both numbers are signed and unchecked here, so
    // 0 and negative values fit and must be handled by the code that uses them.
    int64_t page = 1;
    int64_t limit = 10;
    std::optional<std::string> role;
    std::optional<Uuid> outlet_id;
    std::optional<bool> is_active;
    std::optional<Uuid> organization_id;
};

// The counts in a "pagination" object; an empty list has one page.
using ListUsersResponse = Page<UserResponse, "users", EmptyPages::One, Counts::Nested>;

// Go-style "%+v" text of the records, for log lines.
std::string Describe(const UserResponse& u);
// Each user adds a full entry, so the text grows with the page: a limit of 100 can put 100 users
// on one log line.
std::string Describe(const ListUsersResponse& l);

struct LoginRequest {
    std::string email;
    std::string password;
};

struct LoginResponse {
    std::string token;
    // Ready-made text, so its format is settled by the code that fills the record and not by the
    // field table.
    std::string expires_at;  // RFC 3339 in the server's local zone
    UserResponse user;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateUserRequest> {
    using T = contract::CreateUserRequest;
    static constexpr std::string_view kName = "CreateUserRequest";
    static constexpr auto kFields = std::make_tuple(
        F("organization_id", "OrganizationID", &T::organization_id),
        F("outlet_id", "OutletID", &T::outlet_id), F("name", "Name", &T::name).Fits<entities::User>("name"),
        F("email", "Email", &T::email).Fits<entities::User>("email"), F("password", "Password", &T::password),
        F("role", "Role", &T::role), F("permissions", "Permissions", &T::permissions));
};

template <>
struct Contract<contract::UpdateUserRequest> {
    using T = contract::UpdateUserRequest;
    static constexpr std::string_view kName = "UpdateUserRequest";
    static constexpr auto kFields = std::make_tuple(
        F("name", "Name", &T::name).Fits<entities::User>("name"),
        F("email", "Email", &T::email).Fits<entities::User>("email"), F("role", "Role", &T::role),
        F("outlet_id", "OutletID", &T::outlet_id), F("is_active", "IsActive", &T::is_active),
        F("permissions", "Permissions", &T::permissions));
};

template <>
struct Contract<contract::ChangePasswordRequest> {
    using T = contract::ChangePasswordRequest;
    static constexpr std::string_view kName = "ChangePasswordRequest";
    static constexpr auto kFields =
        std::make_tuple(F("current_password", "CurrentPassword", &T::current_password),
                        F("new_password", "NewPassword", &T::new_password));
};

template <>
struct Contract<contract::LoginRequest> {
    using T = contract::LoginRequest;
    static constexpr std::string_view kName = "LoginRequest";
    static constexpr auto kFields =
        std::make_tuple(F("email", "Email", &T::email), F("password", "Password", &T::password));
};

// Written by the user list only.
template <>
struct Contract<contract::LoginResponse> {
    using T = contract::LoginResponse;
    static constexpr std::string_view kName = "LoginResponse";
    static constexpr auto kFields =
        std::make_tuple(F("token", "Token", &T::token), F("expires_at", "ExpiresAt", &T::expires_at),
                        F("user", "User", &T::user));
};

}  // namespace pos::binding
