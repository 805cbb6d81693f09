/*
 * Declares the payment method endpoints: create, list, get, update and delete, plus the active
 * methods of one organization. They share a service and a validator and hold nothing per request.
 */
#pragma once
#include <optional>
#include <string_view>

#include "http/context.hpp"
#include "service/payment_method_service.hpp"
#include "validator/payment_method_validator.hpp"

namespace pos::handler {

class PaymentMethodHandler {
public:
    PaymentMethodHandler(PaymentMethodService& service, PaymentMethodValidator& validator)
        : service_(service), validator_(validator) {}

    void CreatePaymentMethod(http::Context& c);
    void ListPaymentMethods(http::Context& c);
    void GetPaymentMethod(http::Context& c);
    void UpdatePaymentMethod(http::Context& c);
    void DeletePaymentMethod(http::Context& c);
    void GetActivePaymentMethodsByOrganization(http::Context& c);

private:
    // Held by reference only, so whoever builds the handler must keep both alive while it is used.
    PaymentMethodService& service_;
    PaymentMethodValidator& validator_;
};

}  // namespace pos::handler
