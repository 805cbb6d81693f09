#pragma once
// Stored tenant records to internal models.
#include "entities/outlet_setting.hpp"
#include "entities/tenant.hpp"
#include "models/organization_model.hpp"
#include "models/outlet_model.hpp"
#include "models/outlet_setting_model.hpp"

namespace pos::mappers {

models::OrganizationResponse ToOrganizationModel(const entities::Organization& o);
models::OutletResponse ToOutletModel(const entities::Outlet& o);
models::OutletSettingResponse ToOutletSettingModel(const entities::OutletSetting& s);

}  // namespace pos::mappers
