/*
 * Declares the customer checks as an interface for handlers, with the stateless class that
 * implements it and a factory. The requests are passed by non-const pointer because the checks
 * rewrite them, so callers should go on with the same object after a check passes. A failed check
 * may leave a request partly normalised.
 */
#pragma once
#include <memory>

#include "contract/customer_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

// Request checks of the customer endpoints. They also normalise the request in place
// (trimmed text, lower-case e-mail and sort words).
class CustomerValidator {
public:
    // Lets an implementation be destroyed through a pointer to this interface.
    virtual ~CustomerValidator() = default;
    virtual validator::Check ValidateCreateCustomerRequest(contract::CreateCustomerRequest* req) const = 0;
    virtual validator::Check ValidateUpdateCustomerRequest(contract::UpdateCustomerRequest* req) const = 0;
    virtual validator::Check ValidateListCustomersRequest(contract::ListCustomersRequest* req) const = 0;
    virtual validator::Check ValidateSetDefaultCustomerRequest(
        contract::SetDefaultCustomerRequest* req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

class CustomerValidatorImpl final : public handler::CustomerValidator {
public:
    Check ValidateCreateCustomerRequest(contract::CreateCustomerRequest* req) const override;
    Check ValidateUpdateCustomerRequest(contract::UpdateCustomerRequest* req) const override;
    Check ValidateListCustomersRequest(contract::ListCustomersRequest* req) const override;
    Check ValidateSetDefaultCustomerRequest(contract::SetDefaultCustomerRequest* req) const override;
};

// The caller owns the result, which converts to a unique_ptr of the interface.
std::unique_ptr<CustomerValidatorImpl> NewCustomerValidator();

}  // namespace pos::validator
