/*
 * Renders a user, or a page of users, as one line of text for logs; the list version calls the
 * single-user version for each item and appends the page counts.
 */
#include "contract/user_contract.hpp"

#include <fmt/format.h>

namespace pos::contract {

std::string Describe(const UserResponse& u) {
    // Doubled braces print as one literal brace. Permissions follow "map" as JSON, for example
    // map{"a":true}.
    return fmt::format(
        "{{ID:{} OrganizationID:{} OutletID:{} Name:{} Email:{} Role:{} Permissions:map{} IsActive:{} "
        "CreatedAt:{} "
        "UpdatedAt:{}}}",
        u.id.String(), u.organization_id.String(), u.outlet_id ? u.outlet_id->String() : "<nil>", u.name,
        u.email, u.role, json::Dump(u.permissions), u.is_active, json::FormatTime(u.created_at),
        json::FormatTime(u.updated_at));
}

std::string Describe(const ListUsersResponse& l) {
    std::string users;
    for (const auto& u : l.items) {
        if (!users.empty()) users += ' ';
        users += Describe(u);
    }
    return fmt::format("{{Users:[{}] Pagination:{{TotalCount:{} Page:{} Limit:{} TotalPages:{}}}}}", users,
                       l.total_count, l.page, l.limit, l.TotalPages());
}

}  // namespace pos::contract
