/*
 * Declares the payment method checks as an interface in pos::handler and its implementation in
 * pos::validator. An empty Check means the request passed; otherwise it carries a message and a
 * code.
 */
#pragma once
#include "contract/payment_method_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

// Requests are taken by reference, so a caller must have a request object before it calls; there
// is no answer for a missing body.
class PaymentMethodValidator {
public:
    virtual ~PaymentMethodValidator() = default;
    virtual validator::Check ValidateCreatePaymentMethodRequest(
        const contract::CreatePaymentMethodRequest& req) const = 0;
    virtual validator::Check ValidateUpdatePaymentMethodRequest(
        const contract::UpdatePaymentMethodRequest& req) const = 0;
    virtual validator::Check ValidateListPaymentMethodsRequest(
        const contract::ListPaymentMethodsRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

class PaymentMethodValidatorImpl final : public handler::PaymentMethodValidator {
public:
    Check ValidateCreatePaymentMethodRequest(const contract::CreatePaymentMethodRequest& req) const override;
    Check ValidateUpdatePaymentMethodRequest(const contract::UpdatePaymentMethodRequest& req) const override;
    Check ValidateListPaymentMethodsRequest(const contract::ListPaymentMethodsRequest& req) const override;
};

}  // namespace pos::validator
