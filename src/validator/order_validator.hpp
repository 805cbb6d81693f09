#pragma once
// Request checks the order handlers run before the service. Order creation and additions are
// checked by the service alone.
#include <string_view>

#include "contract/order_contract.hpp"
#include "contract/order_payment_contract.hpp"
#include "contract/order_void_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

// Each check is the request's struct rules, answered with code "validation_failed".
class OrderValidator {
public:
    virtual ~OrderValidator() = default;
    // page and limit.
    virtual validator::Check ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const = 0;
    virtual validator::Check ValidateCreatePaymentRequest(
        const contract::CreatePaymentRequest& req) const = 0;
    virtual validator::Check ValidateRefundPaymentRequest(
        const contract::RefundPaymentRequest& req) const = 0;
    // Also: "ITEM" needs items.
    virtual validator::Check ValidateVoidOrderRequest(const contract::VoidOrderRequest& req) const = 0;
    virtual validator::Check ValidateRefundOrderRequest(const contract::RefundOrderRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

inline constexpr std::string_view kCodeValidationFailed = "validation_failed";

class OrderValidatorImpl final : public handler::OrderValidator {
public:
    Check ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const override;
    Check ValidateCreatePaymentRequest(const contract::CreatePaymentRequest& req) const override;
    Check ValidateRefundPaymentRequest(const contract::RefundPaymentRequest& req) const override;
    Check ValidateVoidOrderRequest(const contract::VoidOrderRequest& req) const override;
    Check ValidateRefundOrderRequest(const contract::RefundOrderRequest& req) const override;
};

}  // namespace pos::validator
