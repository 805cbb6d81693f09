/*
 * Renders a user as one line of text.
 */
#include "models/user_model.hpp"

#include <fmt/format.h>

namespace pos::models {

std::string Describe(const User& u) {
    // Doubled braces print as single ones. The outlet is dereferenced only when present, and
    // permissions are dumped as JSON text.
    return fmt::format("{{ID:{} OrganizationID:{} OutletID:{} Name:{} Email:{} Role:{} Permissions:{} IsActive:{} "
                       "CreatedAt:{} UpdatedAt:{}}}",
                       u.id.String(), u.organization_id.String(), u.outlet_id ? u.outlet_id->String() : "<nil>",
                       u.name, u.email, u.role, json::Dump(u.permissions), u.is_active,
                       json::FormatTime(u.created_at), json::FormatTime(u.updated_at));
}

}  // namespace pos::models
