/*
 * Plain data carriers for creating, changing, listing and returning customers, plus a page wrapper
 * that works for any row type.
 */
#pragma once
// Internal models of customers, between service and processor.
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct CreateCustomerRequest {
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
};

struct UpdateCustomerRequest {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    std::optional<bool> is_active;
};

// A default query is page 1 with 10 rows. The flags have a third, unset state, but an empty search
// string looks the same as none given.
struct ListCustomersQuery {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    std::optional<bool> is_active;
    std::optional<bool> is_default;
    std::string sort_by;
    std::string sort_order;
};

struct CustomerResponse {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    // Both flags start false, so code filling this has to set is_active for an active customer.
    bool is_default = false;
    bool is_active = false;
    Json metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};
};

struct Pagination {
    int64_t page = 0;
    int64_t limit = 0;
    int64_t total = 0;
    int64_t total_pages = 0;
};

// total is stored, not derived: data holds the rows carried here and its size need not equal
// total.
template <class T>
struct PaginatedResponse {
    std::vector<T> data;
    Pagination pagination;
};

}  // namespace pos::models
