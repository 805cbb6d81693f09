/*
 * Builds the JSON of a payment method and of a page of them, leaving out the optional parts that
 * hold nothing.
 */
#include "contract/payment_method_contract.hpp"

namespace pos::contract {

OrderedJson PaymentMethodResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    j["type"] = type;
    // Without a processor the key is missing, not null, so clients must test for the key itself.
    if (processor) j["processor"] = *processor;
    // Null and {} both drop the key: the first fails is_object(), the second fails !empty(). An
    // object such as {"a": 1} is written unchanged.
    if (configuration.is_object() && !configuration.empty()) j["configuration"] = configuration;
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

OrderedJson ListPaymentMethodsResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& m : payment_methods) arr.push_back(m.ToJson());
    j["payment_methods"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract
