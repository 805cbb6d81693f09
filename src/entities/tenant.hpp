#pragma once
// The records that make up a tenant: organizations, their outlets and their staff users.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/metadata.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

struct Outlet;
struct User;

struct Organization {
    Uuid id;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone_number;
    std::string plan_type;
    TimePoint created_at{};
    TimePoint updated_at{};

    std::vector<Outlet> outlets;  // loaded only where an operation says so
    std::vector<User> users;

    OrderedJson ToJson() const;
};

struct Outlet {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> address;
    std::optional<std::string> timezone;
    std::string currency = "USD";
    double tax_rate = 0;
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};

    std::shared_ptr<Organization> organization;
    std::vector<User> users;
    OrderedJson orders = OrderedJson::array();     // loaded by GetWithOrders
    OrderedJson inventory = OrderedJson::array();
    OrderedJson settings = OrderedJson::array();

    OrderedJson ToJson() const;
};

struct User {
    Uuid id;
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    std::string name;
    std::string email;
    std::string password_hash;  // never serialised
    std::string role;
    Permissions permissions = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};

    std::shared_ptr<Organization> organization;
    std::shared_ptr<Outlet> outlet;
    OrderedJson orders = OrderedJson::array();

    // Admins may do anything; others need the permission set to JSON true.
    bool HasPermission(std::string_view permission) const;
    // Admins reach every outlet; others only their own.
    bool CanAccessOutlet(const Uuid& outlet) const;
    OrderedJson ToJson() const;
};

}  // namespace pos::entities

namespace pos::db {

template <>
struct Table<entities::Organization> {
    static constexpr std::string_view kName = "organizations";
    static constexpr std::array<std::string_view, 7> kColumns = {"id",        "name",       "email",     "phone_number",
                                                                 "plan_type", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::Organization& e);
    static Result<entities::Organization> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::Organization& e, TimePoint now);
    static void BeforeSave(entities::Organization& e, TimePoint now) { e.updated_at = now; }
};

template <>
struct Table<entities::Outlet> {
    static constexpr std::string_view kName = "outlets";
    static constexpr std::array<std::string_view, 10> kColumns = {
        "id", "organization_id", "name", "address", "timezone", "currency", "tax_rate", "is_active", "created_at",
        "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::Outlet& e);
    static Result<entities::Outlet> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::Outlet& e, TimePoint now);
    static void BeforeSave(entities::Outlet& e, TimePoint now) { e.updated_at = now; }
};

template <>
struct Table<entities::User> {
    static constexpr std::string_view kName = "users";
    static constexpr std::array<std::string_view, 11> kColumns = {
        "id",          "organization_id", "outlet_id", "name",      "email",     "password_hash",
        "role",        "permissions",     "is_active", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::User& e);
    static Result<entities::User> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::User& e, TimePoint now);
    static void BeforeSave(entities::User& e, TimePoint now) { e.updated_at = now; }
};

}  // namespace pos::db
