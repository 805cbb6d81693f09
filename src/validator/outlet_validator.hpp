/*
 * Declares the outlet checks as an interface in pos::handler and a stateless implementation in
 * pos::validator; an empty Check means the request passed.
 */
#pragma once
#include "contract/outlet_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class OutletValidator {
public:
    virtual ~OutletValidator() = default;
    virtual validator::Check ValidateListOutletsRequest(const contract::ListOutletsRequest& req) const = 0;
    virtual validator::Check ValidateUpdateOutletRequest(const contract::UpdateOutletRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

// Stands outside the class so that the same set can be tested without a validator object.
bool IsBusinessType(std::string_view type);

class OutletValidatorImpl final : public handler::OutletValidator {
public:
    Check ValidateListOutletsRequest(const contract::ListOutletsRequest& req) const override;
    Check ValidateUpdateOutletRequest(const contract::UpdateOutletRequest& req) const override;
};

}  // namespace pos::validator
