#pragma once
// Request checks the order handlers run before the service. Order creation and additions are
// checked by the service alone.
#include <string_view>

#include "contract/order_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class OrderValidator {
public:
    virtual ~OrderValidator() = default;
    // The struct rules on page and limit; code "validation_failed".
    virtual validator::Check ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

inline constexpr std::string_view kCodeValidationFailed = "validation_failed";

class OrderValidatorImpl final : public handler::OrderValidator {
public:
    Check ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const override;
};

}  // namespace pos::validator
