/*
 * Checks payment method requests in two stages: the struct rules first, then tests written out
 * here with codes of their own. A value that both stages would refuse is therefore reported under
 * kCodeStructRule. In the second stage blank text gets kCodeMissingInput, while an unknown type or
 * a page or limit out of range gets kCodeOutOfSet.
 */
#include "validator/payment_method_validator.hpp"

#include "constants/error_codes.hpp"
#include "validator/struct_rules.hpp"

namespace pos::validator {
namespace {

using constants::kCodeMissingInput;
using constants::kCodeOutOfSet;

// The name goes first, so a request with both values blank is answered for the name. The blank
// test on the type precedes the set test to give it the missing-input code.
Check NameAndType(const std::string& name, const std::string& type) {
    if (IsBlank(name)) return Invalid("payment method name is required", kCodeMissingInput, "name");
    if (IsBlank(type)) return Invalid("payment method type is required", kCodeMissingInput, "type");
    if (!entities::IsPaymentMethodType(type))
        return Invalid("invalid payment method type", kCodeOutOfSet, "type");
    return std::nullopt;
}

}  // namespace

Check PaymentMethodValidator::ValidateCreatePaymentMethodRequest(
    const contract::CreatePaymentMethodRequest& req) const {
    if (auto bad = CheckRules(req, constants::kCodeStructRule)) return bad;
    return NameAndType(req.name, req.type);
}

Check PaymentMethodValidator::ValidateUpdatePaymentMethodRequest(
    const contract::UpdatePaymentMethodRequest& req) const {
    if (auto bad = CheckRules(req, constants::kCodeStructRule)) return bad;
    // NameAndType needs both values, while an update may carry just one, so its tests are repeated
    // here for the fields present. Keep the two in step.
    if (req.name && IsBlank(*req.name))
        return Invalid("payment method name is required", kCodeMissingInput, "name");
    if (req.type) {
        if (IsBlank(*req.type)) return Invalid("payment method type is required", kCodeMissingInput, "type");
        if (!entities::IsPaymentMethodType(*req.type))
            return Invalid("invalid payment method type", kCodeOutOfSet, "type");
    }
    return std::nullopt;
}

Check PaymentMethodValidator::ValidateListPaymentMethodsRequest(
    const contract::ListPaymentMethodsRequest& req) const {
    if (auto bad = CheckRules(req, constants::kCodeStructRule)) return bad;
    if (req.page <= 0) return Invalid("page number must be greater than 0", kCodeOutOfSet, "page");
    if (req.limit < 1 || req.limit > 100)
        return Invalid("limit must be between 1 and 100", kCodeOutOfSet, "limit");
    // Without a type the list is not restricted by one, and there is nothing to test.
    if (req.type && !entities::IsPaymentMethodType(*req.type))
        return Invalid("invalid payment method type", kCodeOutOfSet, "type");
    return std::nullopt;
}

}  // namespace pos::validator
