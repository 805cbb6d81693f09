#include "entities/tenant.hpp"

namespace pos::entities {

OrderedJson Organization::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["name"] = name;
    j["email"] = json::Value(email);
    j["phone_number"] = json::Value(phone_number);
    j["plan_type"] = plan_type;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (!outlets.empty()) {
        OrderedJson arr = OrderedJson::array();
        for (const auto& o : outlets) arr.push_back(o.ToJson());
        j["outlets"] = std::move(arr);
    }
    if (!users.empty()) {
        OrderedJson arr = OrderedJson::array();
        for (const auto& u : users) arr.push_back(u.ToJson());
        j["users"] = std::move(arr);
    }
    return j;
}

OrderedJson Outlet::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    j["address"] = json::Value(address);
    j["timezone"] = json::Value(timezone);
    j["currency"] = currency;
    j["tax_rate"] = tax_rate;
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (organization) j["organization"] = organization->ToJson();
    if (!users.empty()) {
        OrderedJson arr = OrderedJson::array();
        for (const auto& u : users) arr.push_back(u.ToJson());
        j["users"] = std::move(arr);
    }
    if (!orders.empty()) j["orders"] = orders;
    if (!inventory.empty()) j["inventory"] = inventory;
    if (!settings.empty()) j["settings"] = settings;
    return j;
}

bool User::HasPermission(std::string_view permission) const {
    if (role == "admin") return true;
    if (!permissions.is_object()) return false;
    auto it = permissions.find(permission);
    return it != permissions.end() && it->is_boolean() && it->get<bool>();
}

bool User::CanAccessOutlet(const Uuid& outlet) const {
    if (role == "admin") return true;
    return outlet_id.has_value() && *outlet_id == outlet;
}

OrderedJson User::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["outlet_id"] = outlet_id ? OrderedJson(outlet_id->String()) : OrderedJson(nullptr);
    j["name"] = name;
    j["email"] = email;
    j["role"] = role;
    j["permissions"] = permissions;
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (organization) j["organization"] = organization->ToJson();
    if (outlet) j["outlet"] = outlet->ToJson();
    if (!orders.empty()) j["orders"] = orders;
    return j;
}

}  // namespace pos::entities

namespace pos::db {

using entities::Organization;
using entities::Outlet;
using entities::User;

Params Table<Organization>::ToParams(const Organization& e) {
    return {P(e.id), P(e.name), P(e.email), P(e.phone_number), P(e.plan_type), P(e.created_at), P(e.updated_at)};
}
Result<Organization> Table<Organization>::FromRow(const Row& r, int f) {
    Organization e;
    e.id = r.GetUuid(f + 0);
    e.name = r.String(f + 1);
    e.email = r.OptString(f + 2);
    e.phone_number = r.OptString(f + 3);
    e.plan_type = r.String(f + 4);
    e.created_at = r.Time(f + 5);
    e.updated_at = r.Time(f + 6);
    return e;
}
void Table<Organization>::BeforeCreate(Organization& e, TimePoint now) { Stamp(e.id, e.created_at, e.updated_at, now); }

Params Table<Outlet>::ToParams(const Outlet& e) {
    return {P(e.id),       P(e.organization_id), P(e.name),      P(e.address),    P(e.timezone),
            P(e.currency), P(e.tax_rate),        P(e.is_active), P(e.created_at), P(e.updated_at)};
}
Result<Outlet> Table<Outlet>::FromRow(const Row& r, int f) {
    Outlet e;
    e.id = r.GetUuid(f + 0);
    e.organization_id = r.GetUuid(f + 1);
    e.name = r.String(f + 2);
    e.address = r.OptString(f + 3);
    e.timezone = r.OptString(f + 4);
    e.currency = r.String(f + 5);
    e.tax_rate = r.Double(f + 6);
    e.is_active = r.Bool(f + 7);
    e.created_at = r.Time(f + 8);
    e.updated_at = r.Time(f + 9);
    return e;
}
void Table<Outlet>::BeforeCreate(Outlet& e, TimePoint now) { Stamp(e.id, e.created_at, e.updated_at, now); }

Params Table<User>::ToParams(const User& e) {
    return {P(e.id),   P(e.organization_id),           P(e.outlet_id), P(e.name),       P(e.email),
            P(e.password_hash), P(e.role), entities::MetadataParam(e.permissions), P(e.is_active),
            P(e.created_at), P(e.updated_at)};
}
Result<User> Table<User>::FromRow(const Row& r, int f) {
    User e;
    e.id = r.GetUuid(f + 0);
    e.organization_id = r.GetUuid(f + 1);
    e.outlet_id = r.OptUuid(f + 2);
    e.name = r.String(f + 3);
    e.email = r.String(f + 4);
    e.password_hash = r.String(f + 5);
    e.role = r.String(f + 6);
    auto perms = entities::ScanMetadata(r, f + 7);
    if (!perms) return std::unexpected(perms.error());
    e.permissions = std::move(*perms);
    e.is_active = r.Bool(f + 8);
    e.created_at = r.Time(f + 9);
    e.updated_at = r.Time(f + 10);
    return e;
}
void Table<User>::BeforeCreate(User& e, TimePoint now) { Stamp(e.id, e.created_at, e.updated_at, now); }

}  // namespace pos::db
