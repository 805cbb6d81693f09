/*
 * Writes the printer settings as a flat JSON object; all members are plain strings, so no key is
 * dropped or null.
 */
#include "contract/outlet_setting_contract.hpp"

namespace pos::contract {

OrderedJson OutletPrinterSettings::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["outlet_name"] = outlet_name;
    j["address"] = address;
    j["phone_number"] = phone_number;
    j["paper_size"] = paper_size;
    j["footer"] = footer;
    j["footer_hashtag"] = footer_hashtag;
    return j;
}

}  // namespace pos::contract
