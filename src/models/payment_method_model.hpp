/*
 * Data carriers for creating, changing, listing and returning payment methods, sharing the entity
 * layer's type enumeration so that no conversion between two enumerations is needed.
 */
#pragma once
// Internal models of payment methods, between service and processor.
#include <optional>
#include <string>
#include <vector>

#include "entities/payment_method.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

using entities::PaymentMethodType;

struct CreatePaymentMethodRequest {
    Uuid organization_id;
    std::string name;
    PaymentMethodType type;
    std::optional<std::string> processor;
    // Unset and an empty object are different states here, whereas the response starts from an
    // empty object and has no unset state.
    std::optional<Json> configuration;
    std::optional<bool> is_active;
};

struct UpdatePaymentMethodRequest {
    std::optional<std::string> name;
    std::optional<PaymentMethodType> type;
    std::optional<std::string> processor;
    std::optional<Json> configuration;
    std::optional<bool> is_active;
};

// Each optional can be left unset, which is not the same as is_active being false. The defaults
// are page 1 and 10 rows.
struct ListPaymentMethodsRequest {
    std::optional<Uuid> organization_id;
    std::optional<PaymentMethodType> type;
    std::optional<bool> is_active;
    std::string search;
    int64_t page = 1;
    int64_t limit = 10;
};

struct PaymentMethodResponse {
    Uuid id;
    Uuid organization_id;
    std::string name;
    PaymentMethodType type;
    std::optional<std::string> processor;
    Json configuration = Json::object();
    bool is_active = false;
    TimePoint created_at{};
    TimePoint updated_at{};
};

// The paging figures sit beside the rows and start at 0, so they have to be filled in along with
// them.
struct ListPaymentMethodsResponse {
    std::vector<PaymentMethodResponse> payment_methods;
    int64_t total_count = 0;
    int64_t page = 0;
    int64_t limit = 0;
    int64_t total_pages = 0;
};

}  // namespace pos::models
