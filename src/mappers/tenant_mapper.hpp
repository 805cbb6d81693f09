#pragma once
// Stored outlet settings to their internal model.
#include "entities/outlet_setting.hpp"
#include "models/outlet_setting_model.hpp"

namespace pos::mappers {

models::OutletSettingResponse ToOutletSettingModel(const entities::OutletSetting& s);

}  // namespace pos::mappers
