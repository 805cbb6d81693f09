#include "contract/user_contract.hpp"

#include <fmt/format.h>

namespace pos::contract {

OrderedJson UserResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["outlet_id"] = outlet_id ? OrderedJson(outlet_id->String()) : OrderedJson(nullptr);
    j["name"] = name;
    j["email"] = email;
    j["role"] = role;
    j["permissions"] = permissions.is_object() ? permissions : Json::object();
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

OrderedJson ListUsersResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& u : users) arr.push_back(u.ToJson());
    j["users"] = std::move(arr);
    j["pagination"] = pagination.ToJson();
    return j;
}

std::string Describe(const UserResponse& u) {
    return fmt::format(
        "{{ID:{} OrganizationID:{} OutletID:{} Name:{} Email:{} Role:{} Permissions:map{} IsActive:{} CreatedAt:{} "
        "UpdatedAt:{}}}",
        u.id.String(), u.organization_id.String(), u.outlet_id ? u.outlet_id->String() : "<nil>", u.name, u.email,
        u.role, json::Dump(u.permissions), u.is_active, json::FormatTime(u.created_at), json::FormatTime(u.updated_at));
}

std::string Describe(const ListUsersResponse& l) {
    std::string users;
    for (const auto& u : l.users) users += (users.empty() ? "" : " ") + Describe(u);
    return fmt::format("{{Users:[{}] Pagination:{{TotalCount:{} Page:{} Limit:{} TotalPages:{}}}}}", users,
                       l.pagination.total_count, l.pagination.page, l.pagination.limit, l.pagination.total_pages);
}

OrderedJson LoginResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["token"] = token;
    j["expires_at"] = json::FormatTimeLocal(expires_at);
    j["user"] = user.ToJson();
    return j;
}

}  // namespace pos::contract
