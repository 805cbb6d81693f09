#pragma once
// Free-form key/value settings of an outlet (the receipt printer profile lives here).
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "db/query.hpp"
#include "entities/tenant.hpp"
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

    std::shared_ptr<Outlet> outlet;  // loaded only where an operation says so

    OrderedJson ToJson() const;
};

}  // namespace pos::entities

namespace pos::db {

template <>
struct Table<entities::OutletSetting> {
    static constexpr std::string_view kName = "outlet_settings";
    static constexpr std::array<std::string_view, 6> kColumns = {"id",    "outlet_id",  "key",
                                                                 "value", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::OutletSetting& e);
    static Result<entities::OutletSetting> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::OutletSetting& e, TimePoint now);
    static void BeforeSave(entities::OutletSetting& e, TimePoint now) { e.updated_at = now; }
};

}  // namespace pos::db
