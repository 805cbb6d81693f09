#include "mappers/tenant_mapper.hpp"

namespace pos::mappers {

models::OrganizationResponse ToOrganizationModel(const entities::Organization& o) {
    return models::OrganizationResponse{o.id,        o.name,       o.email,     o.phone_number,
                                        o.plan_type, o.created_at, o.updated_at};
}

models::OutletResponse ToOutletModel(const entities::Outlet& o) {
    models::OutletResponse m;
    m.id = o.id;
    m.organization_id = o.organization_id;
    m.name = o.name;
    m.address = o.address;
    m.timezone = o.timezone;
    m.currency = o.currency;
    m.tax_rate = o.tax_rate;
    m.is_active = o.is_active;
    m.created_at = o.created_at;
    m.updated_at = o.updated_at;
    return m;
}

models::OutletSettingResponse ToOutletSettingModel(const entities::OutletSetting& s) {
    return models::OutletSettingResponse{s.id,         s.outlet_id, s.key, s.value.value_or(""),
                                         s.created_at, s.updated_at};
}

}  // namespace pos::mappers
