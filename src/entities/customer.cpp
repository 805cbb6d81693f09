/*
 * Writes a customer as a JSON reply and maps it to and from an 11-column database row. ToParams
 * and FromRow share one column order, counted from f, and must change together. BeforeCreate
 * prepares a new record's id and times.
 */
#include "entities/customer.hpp"

namespace pos::entities {

OrderedJson Customer::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    // Missing contact details leave their keys out altogether instead of showing null.
    if (email) j["email"] = *email;
    if (phone) j["phone"] = *phone;
    if (address) j["address"] = *address;
    j["is_default"] = is_default;
    j["is_active"] = is_active;
    // Whatever the member holds, the reply shows an object, so clients can look up keys without
    // checking the type.
    j["metadata"] = metadata.is_object() ? metadata : Json::object();
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

}  // namespace pos::entities

namespace pos::db {

using entities::Customer;

Params Table<Customer>::ToParams(const Customer& e) {
    return {P(e.id),         P(e.organization_id), P(e.name),
            P(e.email),      P(e.phone),           P(e.address),
            P(e.is_default), P(e.is_active),       entities::MetadataParam(e.metadata),
            P(e.created_at), P(e.updated_at)};
}

Result<Customer> Table<Customer>::FromRow(const Row& r, int f) {
    Customer e;
    e.id = r.GetUuid(f + 0);
    e.organization_id = r.GetUuid(f + 1);
    e.name = r.String(f + 2);
    e.email = r.OptString(f + 3);
    e.phone = r.OptString(f + 4);
    e.address = r.OptString(f + 5);
    e.is_default = r.Bool(f + 6);
    e.is_active = r.Bool(f + 7);
    auto metadata = entities::ScanMetadata(r, f + 8);
    // Unreadable metadata fails the whole row instead of yielding a customer without it.
    if (!metadata) return std::unexpected(metadata.error());
    e.metadata = std::move(*metadata);
    e.created_at = r.Time(f + 9);
    e.updated_at = r.Time(f + 10);
    return e;
}

void Table<Customer>::BeforeCreate(Customer& e, TimePoint now) {
    // Keeps an id chosen by the caller, while both times are overwritten with the same instant.
    if (e.id.IsNil()) e.id = Uuid::NewV4();
    e.created_at = now;
    e.updated_at = now;
}

}  // namespace pos::db
