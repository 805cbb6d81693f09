/*
 * Decides what a staff user may do and which outlet they reach, checks plan names, and turns
 * organizations and outlets into JSON.
 */
#include "entities/tenant.hpp"

#include <algorithm>

namespace pos::entities {

bool IsPlanType(std::string_view type) {
    return std::ranges::find(plan_type::kAll, type) != plan_type::kAll.end();
}

OrderedJson Organization::ToJson() const { return json::RawOf(*this); }

OrderedJson Outlet::ToJson() const { return json::RawOf(*this); }

bool User::HasPermission(std::string_view permission) const {
    if (role == "admin") return true;
    if (!permissions.is_object()) return false;
    auto it = permissions.find(permission);
    // A missing key denies, and so does a value such as 1 or "true".
    return it != permissions.end() && it->is_boolean() && it->get<bool>();
}

bool User::CanAccessOutlet(const Uuid& outlet) const {
    if (role == "admin") return true;
    // A user who is not an admin and has no outlet reaches none.
    return outlet_id.has_value() && *outlet_id == outlet;
}

}  // namespace pos::entities
