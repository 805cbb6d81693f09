/*
 * Copies an outlet setting into its model by position, in member order; an absent value becomes
 * empty text.
 */
#include "mappers/tenant_mapper.hpp"

namespace pos::mappers {

models::OutletSettingResponse ToOutletSettingModel(const entities::OutletSetting& s) {
    return models::OutletSettingResponse{s.id,         s.outlet_id, s.key, s.value.value_or(""),
                                         s.created_at, s.updated_at};
}

}  // namespace pos::mappers
