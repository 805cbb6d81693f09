/*
 * Builds the JSON of the organization replies key by key. The sign-up and list replies call ToJson
 * on the records they hold, so an organization looks the same in both.
 */
#include "contract/organization_contract.hpp"

namespace pos::contract {

OrderedJson OrganizationResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["name"] = name;
    // An empty optional becomes null through json::Value and the key stays, so clients find email
    // and phone_number in every organization.
    j["email"] = json::Value(email);
    j["phone_number"] = json::Value(phone_number);
    j["plan_type"] = plan_type;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

OrderedJson CreateOrganizationResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["organization"] = organization.ToJson();
    j["admin_user"] = admin_user.ToJson();
    j["default_outlet"] = default_outlet.ToJson();
    return j;
}

OrderedJson ListOrganizationsResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    // Starting from array() makes a result without organizations go out as [] and not as null.
    OrderedJson arr = OrderedJson::array();
    for (const auto& o : organizations) arr.push_back(o.ToJson());
    j["organizations"] = std::move(arr);
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

OrderedJson DeleteOrganizationResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["message"] = message;
    return j;
}

}  // namespace pos::contract
