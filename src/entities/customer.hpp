#pragma once
// The people an organization sells to; one of them may be its walk-in (default) customer. The
// record is also its wire shape.
#include <optional>
#include <string>

#include "util/binding.hpp"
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
    Json metadata = Json::object();  // always an object
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::Customer> {
    using T = entities::Customer;
    static constexpr std::string_view kName = "Customer";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("name", "Name", &T::name).Chars(255), F("email", "Email", &T::email).Chars(255).OmitEmpty(),
        F("phone", "Phone", &T::phone).Chars(20).OmitEmpty(),
        F("address", "Address", &T::address).Chars(500).OmitEmpty(),
        F("is_default", "IsDefault", &T::is_default), F("is_active", "IsActive", &T::is_active),
        F("metadata", "Metadata", &T::metadata), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
