#pragma once
// The records that make up a tenant: organizations, their outlets and their staff users. Each
// record is also its wire shape; relations are filled only where an operation loads them and
// are left out of the JSON while empty.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

// The roles a user can have; the role checks of the user requests read this one list.
inline constexpr binding::ValueList kUserRoles{"admin", "manager", "cashier", "waiter"};

namespace plan_type {
inline constexpr std::string_view kBasic = "basic";
inline constexpr std::string_view kPremium = "premium";
inline constexpr std::string_view kEnterprise = "enterprise";
inline constexpr std::array kAll = {kBasic, kPremium, kEnterprise};
}  // namespace plan_type

// One of the plan types, spelled exactly.
bool IsPlanType(std::string_view type);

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

    std::vector<Outlet> outlets;
    std::vector<User> users;

    // The JSON value, for records of other tables that nest an organization.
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

    std::optional<Organization> organization;
    std::vector<User> users;
    OrderedJson orders = OrderedJson::array();  // stored rows, as GetWithOrders reads them
    OrderedJson inventory = OrderedJson::array();
    OrderedJson settings = OrderedJson::array();

    // The JSON value, for records of other tables that nest an outlet.
    OrderedJson ToJson() const;
};

struct User {
    Uuid id;
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    std::string name;
    std::string email;
    std::string password_hash;  // never written to JSON
    std::string role;
    Json permissions = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};

    std::optional<Organization> organization;
    std::optional<Outlet> outlet;
    OrderedJson orders = OrderedJson::array();

    // Admins may do anything; others need the permission set to JSON true.
    bool HasPermission(std::string_view permission) const;
    // Admins reach every outlet; others only their own.
    bool CanAccessOutlet(const Uuid& outlet) const;
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::Organization> {
    using T = entities::Organization;
    static constexpr std::string_view kName = "Organization";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("name", "Name", &T::name).Chars(255),
        F("email", "Email", &T::email).Chars(255),
        F("phone_number", "PhoneNumber", &T::phone_number).Chars(20),
        F("plan_type", "PlanType", &T::plan_type).Chars(50), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at),
        F("outlets", "Outlets", &T::outlets).NotStored().OmitEmpty(),
        F("users", "Users", &T::users).NotStored().OmitEmpty());
};

template <>
struct Contract<entities::Outlet> {
    using T = entities::Outlet;
    static constexpr std::string_view kName = "Outlet";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("name", "Name", &T::name).Chars(255), F("address", "Address", &T::address),
        F("timezone", "Timezone", &T::timezone).Chars(50), F("currency", "Currency", &T::currency).Chars(3),
        F("tax_rate", "TaxRate", &T::tax_rate).Decimal(5, 4), F("is_active", "IsActive", &T::is_active),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at),
        F("organization", "Organization", &T::organization).NotStored().OmitEmpty(),
        F("users", "Users", &T::users).NotStored().OmitEmpty(),
        F("orders", "Orders", &T::orders).NotStored().OmitEmpty(),
        F("inventory", "Inventory", &T::inventory).NotStored().OmitEmpty(),
        F("settings", "Settings", &T::settings).NotStored().OmitEmpty());
};

template <>
struct Contract<entities::User> {
    using T = entities::User;
    static constexpr std::string_view kName = "User";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("outlet_id", "OutletID", &T::outlet_id), F("name", "Name", &T::name).Chars(255),
        F("email", "Email", &T::email).Chars(255),
        F("password_hash", "PasswordHash", &T::password_hash).Chars(255).Hidden().Unbound(),
        F("role", "Role", &T::role).Chars(50), F("permissions", "Permissions", &T::permissions),
        F("is_active", "IsActive", &T::is_active), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at),
        F("organization", "Organization", &T::organization).NotStored().OmitEmpty(),
        F("outlet", "Outlet", &T::outlet).NotStored().OmitEmpty(),
        F("orders", "Orders", &T::orders).NotStored().OmitEmpty());
};

}  // namespace pos::binding
