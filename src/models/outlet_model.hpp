/*
 * Data carriers for returning and changing an outlet; values that may be missing are optionals.
 */
#pragma once
// Internal models of outlets, between service and processor.
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct OutletResponse {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> address;
    std::optional<std::string> timezone;
    std::string currency;
    double tax_rate = 0;
    bool is_active = false;
    TimePoint created_at{};
    TimePoint updated_at{};
};

// organization_id is the one field that is not optional. A tax_rate of 0 or is_active of false is
// a given value, distinct from unset.
struct UpdateOutletRequest {
    Uuid organization_id;
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::optional<std::string> phone_number;
    std::optional<double> tax_rate;
    std::optional<bool> is_active;
};

}  // namespace pos::models
