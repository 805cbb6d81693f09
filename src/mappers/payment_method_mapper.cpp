/*
 * Copies payment methods, singly or as a page, from the internal model to the contract types; the
 * list conversion runs the single one on each entry.
 */
#include "mappers/payment_method_mapper.hpp"

namespace pos::mappers {

contract::PaymentMethodResponse PaymentMethodResponseToContract(const models::PaymentMethodResponse& m) {
    // Values are matched by position, so their order must follow the contract struct's members;
    // swapping two of one type, such as the timestamps, would still compile.
    return {m.id,        m.organization_id, m.name,      m.type, m.processor, m.configuration,
            m.is_active, m.created_at,      m.updated_at};
}

contract::ListPaymentMethodsResponse ListPaymentMethodsResponseToContract(
    const models::ListPaymentMethodsResponse& m) {
    contract::ListPaymentMethodsResponse r;
    r.payment_methods.reserve(m.payment_methods.size());
    for (const auto& pm : m.payment_methods) r.payment_methods.push_back(PaymentMethodResponseToContract(pm));
    r.total_count = m.total_count;
    r.page = m.page;
    r.limit = m.limit;
    r.total_pages = m.total_pages;
    return r;
}

}  // namespace pos::mappers
