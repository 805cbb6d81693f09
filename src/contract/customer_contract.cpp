/*
 * Renders a customer, and a page of customers, as JSON with ordered keys, plus a one-line text
 * form of a customer. The page is built from ToJson of each customer, so a change there shows in
 * both answers.
 */
#include "contract/customer_contract.hpp"

#include <fmt/format.h>

namespace pos::contract {

OrderedJson CustomerResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    // An unset email, phone or address leaves its key out; it is not written as null.
    if (email) j["email"] = *email;
    if (phone) j["phone"] = *phone;
    if (address) j["address"] = *address;
    j["is_default"] = is_default;
    j["is_active"] = is_active;
    // The answer holds an object whatever is stored: null or an array becomes {}. Describe dumps
    // metadata as it is.
    j["metadata"] = metadata.is_object() ? metadata : Json::object();
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

std::string CustomerResponse::Describe() const {
    auto opt = [](const std::optional<std::string>& v) { return v ? *v : std::string("<nil>"); };
    return fmt::format(
        "{{ID:{} OrganizationID:{} Name:{} Email:{} Phone:{} Address:{} IsDefault:{} IsActive:{} Metadata:{} "
        "CreatedAt:{} UpdatedAt:{}}}",
        id.String(), organization_id.String(), name, opt(email), opt(phone), opt(address), is_default,
        is_active, json::Dump(metadata), json::FormatTime(created_at), json::FormatTime(updated_at));
}

OrderedJson PaginatedCustomerResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& c : data) arr.push_back(c.ToJson());
    j["data"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract
