/*
 * Declares the customer handler and a factory for it; the handler itself holds no request data,
 * only its service and validator.
 */
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "http/context.hpp"
#include "service/customer_service.hpp"
#include "validator/customer_validator.hpp"

namespace pos::handler {

class CustomerHandler {
public:
    CustomerHandler(CustomerService& service, CustomerValidator& validator)
        : service_(service), validator_(validator) {}

    void CreateCustomer(http::Context& c);
    void ListCustomers(http::Context& c);
    void GetCustomer(http::Context& c);
    void UpdateCustomer(http::Context& c);
    void DeleteCustomer(http::Context& c);
    void SetDefaultCustomer(http::Context& c);
    void GetDefaultCustomer(http::Context& c);

private:
    // Borrowed references: both objects must live longer than the handler.
    CustomerService& service_;
    CustomerValidator& validator_;
};

// The caller owns the returned handler, but not the service and validator it refers to.
std::unique_ptr<CustomerHandler> NewCustomerHandler(CustomerService& service, CustomerValidator& validator);

}  // namespace pos::handler
