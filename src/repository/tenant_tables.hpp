#pragma once
// The tenant tables, drawn from the records' field tables. Repositories of other tables read
// outlets in their own statements (stock rows with their outlet), so the descriptors live here
// rather than in the tenant repository's source.
#include <string_view>

#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/payment_method.hpp"
#include "entities/tenant.hpp"

namespace pos::db {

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

template <>
struct Table<entities::PaymentMethod> : RecordTable<entities::PaymentMethod> {
    static constexpr std::string_view kName = "payment_methods";
};

}  // namespace pos::db
