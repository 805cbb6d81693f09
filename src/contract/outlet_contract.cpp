/*
 * Builds the JSON of one outlet and of a page of outlets. The list calls ToJson on each entry, so
 * an outlet has the same shape alone and in a list.
 */
#include "contract/outlet_contract.hpp"

namespace pos::contract {

OrderedJson OutletResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    j["address"] = address;
    // An optional needs json::Value to become null when empty; address is a plain string, so it
    // goes out as text and never as null.
    j["phone_number"] = json::Value(phone_number);
    j["business_type"] = business_type;
    j["currency"] = currency;
    j["tax_rate"] = tax_rate;
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

OrderedJson ListOutletsResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    OrderedJson arr = OrderedJson::array();
    for (const auto& o : outlets) arr.push_back(o.ToJson());
    j["outlets"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract
