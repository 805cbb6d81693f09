#pragma once
// Wire records of the outlet endpoints. An outlet is answered in a shape of its own: no time
// zone, a phone number and business type it does not store, and "" for a missing address.
#include <optional>
#include <string>
#include <vector>

#include "contract/page.hpp"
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
};

struct UpdateOutletRequest {
    // Bound so that a malformed value still fails the request; the outlet is always looked up in
    // the caller's organization.
    Uuid organization_id;
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::optional<std::string> phone_number;
    std::optional<double> tax_rate;
    std::optional<bool> is_active;
};

// Filled from the query string; search, business type and activity are checked but do not
// narrow the list.
struct ListOutletsRequest {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    std::optional<std::string> business_type;
    std::optional<bool> is_active;
};

// An empty list has one page.
using ListOutletsResponse = Page<OutletResponse, "outlets", EmptyPages::One>;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::OutletResponse> {
    using T = contract::OutletResponse;
    static constexpr std::string_view kName = "OutletResponse";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("name", "Name", &T::name), F("address", "Address", &T::address),
        F("phone_number", "PhoneNumber", &T::phone_number),
        F("business_type", "BusinessType", &T::business_type), F("currency", "Currency", &T::currency),
        F("tax_rate", "TaxRate", &T::tax_rate), F("is_active", "IsActive", &T::is_active),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at));
};

template <>
struct Contract<contract::UpdateOutletRequest> {
    using T = contract::UpdateOutletRequest;
    static constexpr std::string_view kName = "UpdateOutletRequest";
    static constexpr auto kFields = std::make_tuple(
        F("organization_id", "OrganizationID", &T::organization_id),
        F("name", "Name", &T::name, "omitempty,min=1,max=255"),
        F("address", "Address", &T::address, "omitempty,min=1,max=500"),
        F("phone_number", "PhoneNumber", &T::phone_number, "omitempty,e164"),
        F("tax_rate", "TaxRate", &T::tax_rate, "omitempty,gte=0,lte=1").Decimal(5, 4).Rounded(),
        F("is_active", "IsActive", &T::is_active));
};

}  // namespace pos::binding
