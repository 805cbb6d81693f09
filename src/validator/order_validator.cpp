#include "validator/order_validator.hpp"

#include "validator/struct_rules.hpp"

namespace pos::validator {
namespace {

template <class T>
Check Rules(const T& req) {
    auto failures = binding::StructRuleFailures(req);
    if (failures.empty()) return std::nullopt;
    return Invalid(binding::FormatFailures(failures), kCodeValidationFailed, FieldOf<T>(failures));
}

}  // namespace

Check OrderValidator::ValidateListOrdersRequest(const contract::ListOrdersRequest& req) const {
    return Rules(req);
}

Check OrderValidator::ValidateCreatePaymentRequest(const contract::CreatePaymentRequest& req) const {
    return Rules(req);
}

Check OrderValidator::ValidateRefundPaymentRequest(const contract::RefundPaymentRequest& req) const {
    return Rules(req);
}

Check OrderValidator::ValidateVoidOrderRequest(const contract::VoidOrderRequest& req) const {
    auto failures = binding::StructRuleFailures(req);
    // The field table has no conditional rule: "required when type is ITEM" is checked here, in
    // the validator's wording and in the field's place (the last).
    if (req.type == contract::kVoidItem && req.items.empty())
        failures.push_back({"VoidOrderRequest.Items", "Items", "required_if"});
    if (failures.empty()) return std::nullopt;
    return Invalid(binding::FormatFailures(failures), kCodeValidationFailed,
                   FieldOf<contract::VoidOrderRequest>(failures));
}

Check OrderValidator::ValidateRefundOrderRequest(const contract::RefundOrderRequest& req) const {
    return Rules(req);
}

}  // namespace pos::validator
