#pragma once
// The people an organization sells to; one of them may be its walk-in (default) customer.
#include <array>
#include <optional>
#include <string>

#include "db/query.hpp"
#include "entities/metadata.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

struct Customer {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    bool is_default = false;
    bool is_active = true;
    Metadata metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};

    OrderedJson ToJson() const;
};

}  // namespace pos::entities

namespace pos::db {

template <>
struct Table<entities::Customer> {
    static constexpr std::string_view kName = "customers";
    static constexpr std::array<std::string_view, 11> kColumns = {
        "id",         "organization_id", "name",     "email",      "phone",     "address",
        "is_default", "is_active",       "metadata", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::Customer& e);
    static Result<entities::Customer> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::Customer& e, TimePoint now);
    static void BeforeSave(entities::Customer& e, TimePoint now) { e.updated_at = now; }
};

}  // namespace pos::db
