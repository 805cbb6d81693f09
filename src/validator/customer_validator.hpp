#pragma once
#include "contract/customer_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

// Request checks of the customer endpoints. They also normalise the request in place
// (trimmed text, lower-case e-mail and sort words).
class CustomerValidator {
public:
    Check ValidateCreateCustomerRequest(contract::CreateCustomerRequest* req) const;
    Check ValidateUpdateCustomerRequest(contract::UpdateCustomerRequest* req) const;
    Check ValidateListCustomersRequest(contract::ListCustomersRequest* req) const;
    Check ValidateSetDefaultCustomerRequest(contract::SetDefaultCustomerRequest* req) const;
};

}  // namespace pos::validator
