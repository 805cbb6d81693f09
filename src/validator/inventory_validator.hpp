/*
 * Declares the inventory checks as an interface in the handler namespace, plus the class in the
 * validator namespace that implements it. Requests are const, so a check never normalises them.
 */
#pragma once
#include "contract/inventory_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class InventoryValidator {
public:
    virtual ~InventoryValidator() = default;
    virtual validator::Check ValidateCreateInventoryRequest(
        const contract::CreateInventoryRequest* req) const = 0;
    virtual validator::Check ValidateUpdateInventoryRequest(
        const contract::UpdateInventoryRequest* req) const = 0;
    // Taken by reference, as a list request must exist; the other three take pointers and report
    // null as a missing body.
    virtual validator::Check ValidateListInventoryRequest(
        const contract::ListInventoryRequest& req) const = 0;
    virtual validator::Check ValidateAdjustInventoryRequest(
        const contract::AdjustInventoryRequest* req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

// Has no fields, so calls do not affect one another.
class InventoryValidatorImpl final : public handler::InventoryValidator {
public:
    Check ValidateCreateInventoryRequest(const contract::CreateInventoryRequest* req) const override;
    Check ValidateUpdateInventoryRequest(const contract::UpdateInventoryRequest* req) const override;
    Check ValidateListInventoryRequest(const contract::ListInventoryRequest& req) const override;
    Check ValidateAdjustInventoryRequest(const contract::AdjustInventoryRequest* req) const override;
};

}  // namespace pos::validator
