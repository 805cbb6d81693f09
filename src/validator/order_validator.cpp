#include "validator/order_validator.hpp"

namespace pos::validator {

Check OrderValidatorImpl::ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const {
    if (auto ok = binding::ValidateStruct(req); !ok)
        return Invalid(ok.error().Message(), kCodeValidationFailed);
    return std::nullopt;
}

}  // namespace pos::validator
