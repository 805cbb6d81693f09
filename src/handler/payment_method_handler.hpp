/*
 * Declares an HTTP-facing class for payment methods: five operations to create, list, read, change
 * and delete them, and one for an organization's active ones, each taking the request's context.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/payment_method_processor.hpp"
#include "validator/payment_method_validator.hpp"

namespace pos::handler {

class PaymentMethodHandler {
public:
    explicit PaymentMethodHandler(processor::PaymentMethodProcessor& methods) : methods_(methods) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreatePaymentMethod(http::Context& c);
    void ListPaymentMethods(http::Context& c);
    void GetPaymentMethod(http::Context& c);
    void UpdatePaymentMethod(http::Context& c);
    void DeletePaymentMethod(http::Context& c);
    void GetActivePaymentMethodsByOrganization(http::Context& c);

private:
    // Borrowed, not owned: the processor must outlive this handler.
    processor::PaymentMethodProcessor& methods_;
    validator::PaymentMethodValidator validator_;
};

}  // namespace pos::handler
