/*
 * Declares the handler behind the customer routes, which checks requests with its own validator
 * and leaves the work to a processor it borrows.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/customer_processor.hpp"
#include "validator/customer_validator.hpp"

namespace pos::handler {

class CustomerHandler {
public:
    explicit CustomerHandler(processor::CustomerProcessor& customers) : customers_(customers) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreateCustomer(http::Context& c);
    void ListCustomers(http::Context& c);
    void GetCustomer(http::Context& c);
    void UpdateCustomer(http::Context& c);
    void DeleteCustomer(http::Context& c);
    void SetDefaultCustomer(http::Context& c);
    void GetDefaultCustomer(http::Context& c);

private:
    // Not owned: the processor must live as long as the handler, which Mount ensures by giving
    // both to the Wire.
    processor::CustomerProcessor& customers_;
    validator::CustomerValidator validator_;
};

}  // namespace pos::handler
