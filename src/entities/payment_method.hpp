#pragma once
// The ways an organization takes money at the till.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "db/query.hpp"
#include "entities/metadata.hpp"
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

// One of the five types, spelled exactly.
bool IsPaymentMethodType(std::string_view type);

struct PaymentMethod {
    Uuid id;
    Uuid organization_id;
    std::string name;
    PaymentMethodType type;
    std::optional<std::string> processor;
    Metadata configuration = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};

    OrderedJson ToJson() const;
};

}  // namespace pos::entities

namespace pos::db {

template <>
struct Table<entities::PaymentMethod> {
    static constexpr std::string_view kName = "payment_methods";
    static constexpr std::array<std::string_view, 9> kColumns = {
        "id",        "organization_id", "name",      "type", "processor", "configuration",
        "is_active", "created_at",      "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::PaymentMethod& e);
    static Result<entities::PaymentMethod> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::PaymentMethod& e, TimePoint now);
    static void BeforeSave(entities::PaymentMethod& e, TimePoint now) { e.updated_at = now; }
};

}  // namespace pos::db
