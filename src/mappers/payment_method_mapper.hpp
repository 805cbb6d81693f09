/*
 * Declares the conversions from internal payment method models to contract types; both read their
 * argument and return a new value.
 */
#pragma once
#include "contract/payment_method_contract.hpp"
#include "models/payment_method_model.hpp"

namespace pos::mappers {

contract::PaymentMethodResponse PaymentMethodResponseToContract(const models::PaymentMethodResponse& m);
contract::ListPaymentMethodsResponse ListPaymentMethodsResponseToContract(
    const models::ListPaymentMethodsResponse& m);

}  // namespace pos::mappers
