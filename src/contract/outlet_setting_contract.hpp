#pragma once
// Wire records of the printer-settings endpoints.
#include <optional>
#include <string>

#include "util/binding.hpp"
#include "util/json.hpp"

namespace pos::contract {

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
    OrderedJson ToJson() const;
};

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

}  // namespace pos::binding
