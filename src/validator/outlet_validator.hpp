/*
 * Outlet request checks, with the business type test kept outside the class so it can be called
 * alone.
 */
#pragma once
#include "contract/outlet_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

bool IsBusinessType(std::string_view type);

class OutletValidator {
public:
    Check ValidateListOutletsRequest(const contract::ListOutletsRequest& req) const;
    Check ValidateUpdateOutletRequest(const contract::UpdateOutletRequest& req) const;
};

}  // namespace pos::validator
