#pragma once
// The tenant tables, drawn from the records' field tables. Repositories of other tables read
// outlets in their own statements (stock rows with their outlet), so the descriptors live here
// rather than in the tenant repository's source.
#include <optional>
#include <string_view>
#include <vector>

#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/tenant.hpp"

namespace pos::db {

namespace record {
// Relations are loaded by statements of their own: never read from, or written to, the row.
template <>
inline Status ReadColumn<std::vector<entities::Outlet>>(const Row&, int, std::vector<entities::Outlet>&) {
    return {};
}
template <>
inline Status ReadColumn<std::vector<entities::User>>(const Row&, int, std::vector<entities::User>&) {
    return {};
}
template <>
inline Status ReadColumn<std::optional<entities::Organization>>(const Row&, int,
                                                                std::optional<entities::Organization>&) {
    return {};
}
template <>
inline Status ReadColumn<std::optional<entities::Outlet>>(const Row&, int, std::optional<entities::Outlet>&) {
    return {};
}
template <>
inline Status ReadColumn<OrderedJson>(const Row&, int, OrderedJson&) {
    return {};
}
template <>
inline Param ColumnParam<std::vector<entities::Outlet>>(const std::vector<entities::Outlet>&) {
    return Null();
}
template <>
inline Param ColumnParam<std::vector<entities::User>>(const std::vector<entities::User>&) {
    return Null();
}
template <>
inline Param ColumnParam<std::optional<entities::Organization>>(
    const std::optional<entities::Organization>&) {
    return Null();
}
template <>
inline Param ColumnParam<std::optional<entities::Outlet>>(const std::optional<entities::Outlet>&) {
    return Null();
}
template <>
inline Param ColumnParam<OrderedJson>(const OrderedJson&) {
    return Null();
}
}  // namespace record

template <>
struct Table<entities::Organization> : RecordTable<entities::Organization> {
    static constexpr std::string_view kName = "organizations";
};

template <>
struct Table<entities::Outlet> : RecordTable<entities::Outlet> {
    static constexpr std::string_view kName = "outlets";
};

template <>
struct Table<entities::User> : RecordTable<entities::User> {
    static constexpr std::string_view kName = "users";
};

}  // namespace pos::db
