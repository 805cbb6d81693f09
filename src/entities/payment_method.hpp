#pragma once
// The ways an organization takes money at the till. The record is also its wire shape.
#include <optional>
#include <string>
#include <string_view>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

using PaymentMethodType = std::string;

namespace payment_method_type {
inline constexpr std::string_view kCash = "cash";
inline constexpr std::string_view kCard = "card";
inline constexpr std::string_view kDigitalWallet = "digital_wallet";
inline constexpr std::string_view kQR = "qr";
inline constexpr std::string_view kEDC = "edc";
}  // namespace payment_method_type

// The rules of the request records and the validators read this one list.
inline constexpr binding::ValueList kPaymentMethodTypes{"cash", "card", "digital_wallet", "qr", "edc"};

struct PaymentMethod {
    Uuid id;
    Uuid organization_id;
    std::string name;
    PaymentMethodType type;
    std::optional<std::string> processor;
    Json configuration = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::PaymentMethod> {
    using T = entities::PaymentMethod;
    static constexpr std::string_view kName = "PaymentMethod";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("name", "Name", &T::name).Chars(100), F("type", "Type", &T::type).Chars(50),
        F("processor", "Processor", &T::processor).Chars(100).OmitEmpty(),
        F("configuration", "Configuration", &T::configuration).OmitEmpty(),
        F("is_active", "IsActive", &T::is_active), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
