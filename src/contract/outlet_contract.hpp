#pragma once
// Wire records of the outlet endpoints.
#include <optional>
#include <string>
#include <vector>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

struct OutletResponse {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::string address;
    std::optional<std::string> phone_number;  // outlets keep no phone number: always null
    std::string business_type;
    std::string currency;
    double tax_rate = 0;
    bool is_active = false;
    TimePoint created_at{};
    TimePoint updated_at{};
    OrderedJson ToJson() const;
};

struct UpdateOutletRequest {
    Uuid organization_id;  // always the caller's organization
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::optional<std::string> phone_number;
    std::optional<double> tax_rate;
    std::optional<bool> is_active;
};

struct ListOutletsRequest {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    Uuid organization_id;
    std::optional<std::string> business_type;
    std::optional<bool> is_active;
};

struct ListOutletsResponse {
    std::vector<OutletResponse> outlets;
    int64_t total_count = 0;
    int64_t page = 0;
    int64_t limit = 0;
    int64_t total_pages = 0;
    OrderedJson ToJson() const;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::UpdateOutletRequest> {
    using T = contract::UpdateOutletRequest;
    static constexpr std::string_view kName = "UpdateOutletRequest";
    static constexpr auto kFields =
        std::make_tuple(F("organization_id", "OrganizationID", &T::organization_id),
                        F("name", "Name", &T::name, "omitempty,min=1,max=255"),
                        F("address", "Address", &T::address, "omitempty,min=1,max=500"),
                        F("phone_number", "PhoneNumber", &T::phone_number, "omitempty,e164"),
                        F("tax_rate", "TaxRate", &T::tax_rate, "omitempty,gte=0,lte=1"),
                        F("is_active", "IsActive", &T::is_active));
};

}  // namespace pos::binding
