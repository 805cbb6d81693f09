/*
 * Describes single outlet settings, each a key with a text value, and the printer profile that is
 * put together from several of them. PrinterProfile starts from the outlet's name and its stored
 * printer rows and fills each gap with a default, so its result has a value for each member. The
 * update request has the same six keys as the profile but makes each one optional.
 */
#pragma once
// Wire records of the outlet settings and the printer-settings endpoints. A setting is answered
// as the stored record.
#include <map>
#include <optional>
#include <string>

#include "entities/outlet_setting.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using OutletSettingResponse = entities::OutletSetting;

struct CreateOutletSettingRequest {
    Uuid outlet_id;
    std::string key;
    std::string value;
};

// Holds the value alone, so this body cannot rename a setting or move it to another outlet.
struct UpdateOutletSettingRequest {
    std::string value;
};

// An empty optional stands for a key that was not sent, which is different from a sent empty text:
// a stored empty row overrides the default in PrinterProfile.
struct UpdateOutletPrinterSettingsRequest {
    std::optional<std::string> outlet_name;
    std::optional<std::string> address;
    std::optional<std::string> phone_number;
    std::optional<std::string> paper_size;
    std::optional<std::string> footer;
    std::optional<std::string> footer_hashtag;
};

struct OutletPrinterSettings {
    std::string outlet_name;
    std::string address;
    std::string phone_number;
    std::string paper_size;
    std::string footer;
    std::string footer_hashtag;
};

// The profile an outlet named `outlet_name` prints with, from its stored printer rows (key to
// value): a row that exists wins, even when its value is empty.
inline OutletPrinterSettings PrinterProfile(const std::string& outlet_name,
                                            const std::map<std::string, std::string>& stored) {
    // The key is copied into a std::string because this map's find does not take a string_view.
    // The result is a string of its own, so the profile does not refer to the map after the call.
    auto value = [&](std::string_view key, std::string_view fallback) {
        auto it = stored.find(std::string(key));
        return it != stored.end() ? it->second : std::string(fallback);
    };
    // The values are matched to OutletPrinterSettings by position. All six are strings, so a
    // swapped pair would still compile; keep this order equal to the declaration. For an outlet
    // "Main" whose one row sets the paper size to "58mm", the result has the name "Main", that
    // size, an empty address and phone number, and the default footer texts.
    return {value(entities::kPrinterOutletName, outlet_name),
            value(entities::kPrinterAddress, ""),
            value(entities::kPrinterPhoneNumber, ""),
            value(entities::kPrinterPaperSize, "80mm"),
            value(entities::kPrinterFooter, "Thank you for your purchase!"),
            value(entities::kPrinterFooterHashtag, "#ThankYou")};
}

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::UpdateOutletPrinterSettingsRequest> {
    using T = contract::UpdateOutletPrinterSettingsRequest;
    static constexpr std::string_view kName = "UpdateOutletPrinterSettingsRequest";
    static constexpr auto kFields = std::make_tuple(
        F("outlet_name", "OutletName", &T::outlet_name), F("address", "Address", &T::address),
        F("phone_number", "PhoneNumber", &T::phone_number), F("paper_size", "PaperSize", &T::paper_size),
        F("footer", "Footer", &T::footer), F("footer_hashtag", "FooterHashtag", &T::footer_hashtag));
};

template <>
struct Contract<contract::OutletPrinterSettings> {
    using T = contract::OutletPrinterSettings;
    static constexpr std::string_view kName = "OutletPrinterSettings";
    // The keys equal those of the update request above, so a client can send back what it has
    // read; a key added to one belongs in the other.
    static constexpr auto kFields = std::make_tuple(
        F("outlet_name", "OutletName", &T::outlet_name), F("address", "Address", &T::address),
        F("phone_number", "PhoneNumber", &T::phone_number), F("paper_size", "PaperSize", &T::paper_size),
        F("footer", "Footer", &T::footer), F("footer_hashtag", "FooterHashtag", &T::footer_hashtag));
};

}  // namespace pos::binding
