#pragma once
// Internal models of outlet settings, between service and processor.
#include <optional>
#include <string>

#include "contract/outlet_setting_contract.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct CreateOutletSettingRequest {
    Uuid outlet_id;
    std::string key;
    std::string value;
};

struct UpdateOutletSettingRequest {
    std::string value;
};

struct OutletSettingResponse {
    Uuid id;
    Uuid outlet_id;
    std::string key;
    std::string value;
    TimePoint created_at{};
    TimePoint updated_at{};
};

// The printer profile travels unchanged between the layers: the model is the wire record.
using UpdateOutletPrinterSettingsRequest = contract::UpdateOutletPrinterSettingsRequest;
using OutletPrinterSettings = contract::OutletPrinterSettings;

}  // namespace pos::models
