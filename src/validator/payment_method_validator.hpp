/*
 * Checks for creating, updating and listing payment methods; each reads the request and returns a
 * failure, or an empty Check when it passes.
 */
#pragma once
#include "contract/payment_method_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

class PaymentMethodValidator {
public:
    Check ValidateCreatePaymentMethodRequest(const contract::CreatePaymentMethodRequest& req) const;
    Check ValidateUpdatePaymentMethodRequest(const contract::UpdatePaymentMethodRequest& req) const;
    Check ValidateListPaymentMethodsRequest(const contract::ListPaymentMethodsRequest& req) const;
};

}  // namespace pos::validator
