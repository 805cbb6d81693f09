#include "entities/payment_method.hpp"

namespace pos::entities {

bool IsPaymentMethodType(std::string_view type) {
    using namespace payment_method_type;
    return type == kCash || type == kCard || type == kDigitalWallet || type == kQR || type == kEDC;
}

OrderedJson PaymentMethod::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    j["type"] = type;
    j["processor"] = json::Value(processor);
    j["configuration"] = configuration.is_object() ? configuration : Json::object();
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    return j;
}

}  // namespace pos::entities

namespace pos::db {

using entities::PaymentMethod;

Params Table<PaymentMethod>::ToParams(const PaymentMethod& e) {
    return {P(e.id),        P(e.organization_id), P(e.name),
            P(e.type),      P(e.processor),       entities::MetadataParam(e.configuration),
            P(e.is_active), P(e.created_at),      P(e.updated_at)};
}

Result<PaymentMethod> Table<PaymentMethod>::FromRow(const Row& r, int f) {
    PaymentMethod e;
    e.id = r.GetUuid(f + 0);
    e.organization_id = r.GetUuid(f + 1);
    e.name = r.String(f + 2);
    e.type = r.String(f + 3);
    e.processor = r.OptString(f + 4);
    auto configuration = entities::ScanMetadata(r, f + 5);
    if (!configuration) return std::unexpected(configuration.error());
    e.configuration = std::move(*configuration);
    e.is_active = r.Bool(f + 6);
    e.created_at = r.Time(f + 7);
    e.updated_at = r.Time(f + 8);
    return e;
}

void Table<PaymentMethod>::BeforeCreate(PaymentMethod& e, TimePoint now) {
    if (e.id.IsNil()) e.id = Uuid::NewV4();
    e.created_at = now;
    e.updated_at = now;
}

}  // namespace pos::db
