/*
 * Declares the customer requests and, for each, a Contract table that ties wire keys to members
 * and attaches the validation rules. The structs hold only values and defaults; what is required
 * or in range is written in kFields, so the two must be changed together. Responses reuse the
 * stored entity, alone or in a page under the key "data".
 */
#pragma once
// Wire records of the customer endpoints. A customer is answered as the stored record.
#include <optional>
#include <string>
#include <vector>

#include "contract/page.hpp"
#include "entities/customer.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using CustomerResponse = entities::Customer;

struct CreateCustomerRequest {
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
};

// is_active can be set here but not on creation, so a create request cannot choose that state.
struct UpdateCustomerRequest {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    std::optional<bool> is_active;
};

struct SetDefaultCustomerRequest {
    Uuid customer_id;
};

// Filled from the query string.
struct ListCustomersRequest {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    // Three states: nullopt leaves the filter unset, which false would not, as false asks for
    // inactive customers.
    std::optional<bool> is_active;
    std::optional<bool> is_default;
    std::string sort_by;
    std::string sort_order;
};

// An empty list has no pages.
using PaginatedCustomerResponse = Page<CustomerResponse, "data">;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateCustomerRequest> {
    using T = contract::CreateCustomerRequest;
    static constexpr std::string_view kName = "CreateCustomerRequest";
    // email may be left out, but a value given has to look like an address; phone and address have
    // no rule.
    static constexpr auto kFields = std::make_tuple(
        F("name", "Name", &T::name, "required"), F("email", "Email", &T::email, "omitempty,email"),
        F("phone", "Phone", &T::phone), F("address", "Address", &T::address));
};

template <>
struct Contract<contract::UpdateCustomerRequest> {
    using T = contract::UpdateCustomerRequest;
    static constexpr std::string_view kName = "UpdateCustomerRequest";
    // omitempty comes before required so that an update may leave the name out.
    static constexpr auto kFields =
        std::make_tuple(F("name", "Name", &T::name, "omitempty,required"),
                        F("email", "Email", &T::email, "omitempty,email"), F("phone", "Phone", &T::phone),
                        F("address", "Address", &T::address), F("is_active", "IsActive", &T::is_active));
};

template <>
struct Contract<contract::SetDefaultCustomerRequest> {
    using T = contract::SetDefaultCustomerRequest;
    static constexpr std::string_view kName = "SetDefaultCustomerRequest";
    static constexpr auto kFields =
        std::make_tuple(F("customer_id", "CustomerID", &T::customer_id, "required"));
};

template <>
struct Contract<contract::ListCustomersRequest> {
    using T = contract::ListCustomersRequest;
    static constexpr std::string_view kName = "ListCustomersRequest";
    // The defaults 1 and 10 satisfy their own rules; a page of 0 or a limit of 101 does not. The
    // sort members default to empty strings, which omitempty lets through; otherwise sort_by must
    // be one of the four listed columns, so "phone" fails.
    static constexpr auto kFields = std::make_tuple(
        F("page", "Page", &T::page, "min=1"), F("limit", "Limit", &T::limit, "min=1,max=100"),
        F("search", "Search", &T::search), F("is_active", "IsActive", &T::is_active),
        F("is_default", "IsDefault", &T::is_default),
        F("sort_by", "SortBy", &T::sort_by, "omitempty,oneof=name email created_at updated_at"),
        F("sort_order", "SortOrder", &T::sort_order, "omitempty,oneof=asc desc"));
};
}  // namespace pos::binding
