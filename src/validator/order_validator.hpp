#pragma once
// Request checks the order handlers run before the processor: each is the request's struct
// rules, answered with code "validation_failed". Order creation and additions are checked by the
// processor alone.
#include <string_view>

#include "contract/order_contract.hpp"
#include "contract/order_payment_contract.hpp"
#include "contract/order_void_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

inline constexpr std::string_view kCodeValidationFailed = "validation_failed";

class OrderValidator {
public:
    // page and limit.
    Check ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const;
    Check ValidateCreatePaymentRequest(const contract::CreatePaymentRequest& req) const;
    Check ValidateRefundPaymentRequest(const contract::RefundPaymentRequest& req) const;
    // Also: "ITEM" needs items.
    Check ValidateVoidOrderRequest(const contract::VoidOrderRequest& req) const;
    Check ValidateRefundOrderRequest(const contract::RefundOrderRequest& req) const;
};

}  // namespace pos::validator
