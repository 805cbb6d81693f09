/*
 * Checks for creating, updating, listing and adjusting inventory. The methods hold no state, leave
 * the request unchanged and return the first failure, or an empty Check.
 */
#pragma once
#include "contract/inventory_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

class InventoryValidator {
public:
    Check ValidateCreateInventoryRequest(const contract::CreateInventoryRequest& req) const;
    Check ValidateUpdateInventoryRequest(const contract::UpdateInventoryRequest& req) const;
    Check ValidateListInventoryRequest(const contract::ListInventoryRequest& req) const;
    Check ValidateAdjustInventoryRequest(const contract::AdjustInventoryRequest& req) const;
};

}  // namespace pos::validator
