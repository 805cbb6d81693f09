#pragma once
// The stored setting under the name mappers/tenant_mapper still uses; nothing of this slice does.
#include "entities/outlet_setting.hpp"

namespace pos::models {

using OutletSettingResponse = entities::OutletSetting;

}  // namespace pos::models
