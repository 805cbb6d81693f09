#pragma once
// The monthly counter that numbers an outlet's orders: one row per organization, outlet, year
// and month, holding the last number handed out.
#include <string_view>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

struct OrderSequence {
    Uuid id;
    Uuid organization_id;
    Uuid outlet_id;
    int64_t year = 0;
    int64_t month = 0;  // 1 to 12
    int64_t sequence_number = 0;
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::OrderSequence> {
    using T = entities::OrderSequence;
    static constexpr std::string_view kName = "OrderSequence";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("outlet_id", "OutletID", &T::outlet_id), F("year", "Year", &T::year),
        F("month", "Month", &T::month), F("sequence_number", "SequenceNumber", &T::sequence_number),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
