#pragma once
// Free-form key/value settings of an outlet (the receipt printer profile lives here). The record
// is also its wire shape.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

// Keys of the receipt printer profile, in the order they are written.
inline constexpr std::string_view kPrinterOutletName = "printer_outlet_name";
inline constexpr std::string_view kPrinterAddress = "printer_address";
inline constexpr std::string_view kPrinterPhoneNumber = "printer_phone_number";
inline constexpr std::string_view kPrinterPaperSize = "printer_paper_size";
inline constexpr std::string_view kPrinterFooter = "printer_footer";
inline constexpr std::string_view kPrinterFooterHashtag = "printer_footer_hashtag";
inline constexpr std::array<std::string_view, 6> kPrinterSettingKeys = {
    kPrinterOutletName, kPrinterAddress, kPrinterPhoneNumber,
    kPrinterPaperSize,  kPrinterFooter,  kPrinterFooterHashtag};

struct OutletSetting {
    Uuid id;
    Uuid outlet_id;
    std::string key;
    std::optional<std::string> value;
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::OutletSetting> {
    using T = entities::OutletSetting;
    static constexpr std::string_view kName = "OutletSetting";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("outlet_id", "OutletID", &T::outlet_id), F("key", "Key", &T::key).Chars(255),
        F("value", "Value", &T::value), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
