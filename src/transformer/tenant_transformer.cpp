#include "transformer/tenant_transformer.hpp"

#include "service/user_service.hpp"

namespace pos::transformer {

contract::OrganizationResponse OrganizationResponseToContract(const models::OrganizationResponse& m) {
    return contract::OrganizationResponse{m.id,        m.name,       m.email,     m.phone_number,
                                          m.plan_type, m.created_at, m.updated_at};
}

contract::OutletResponse OutletResponseToContract(const models::OutletResponse& m,
                                                  std::string_view business_type) {
    contract::OutletResponse r;
    r.id = m.id;
    r.organization_id = m.organization_id;
    r.name = m.name;
    r.address = m.address.value_or("");
    r.business_type = std::string(business_type);
    r.currency = m.currency;
    r.tax_rate = m.tax_rate;
    r.is_active = m.is_active;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    return r;
}

contract::CreateOrganizationResponse CreateOrganizationResponseToContract(
    const models::CreateOrganizationResponse& m) {
    contract::CreateOrganizationResponse r;
    r.organization = OrganizationResponseToContract(m.organization);
    r.admin_user = service::ToUserResponse(m.admin_user);
    r.default_outlet = OutletResponseToContract(m.default_outlet, "");
    return r;
}

}  // namespace pos::transformer
