/*
 * Builds an outlet reply by copying the stored record field by field; the business type is copied
 * into an owned string, so the caller's view need not outlive the call.
 */
#include "transformer/tenant_transformer.hpp"

namespace pos::transformer {

contract::OutletResponse ToOutletResponse(const entities::Outlet& o, std::string_view business_type) {
    contract::OutletResponse r;
    r.id = o.id;
    r.organization_id = o.organization_id;
    r.name = o.name;
    r.address = o.address.value_or("");
    r.business_type = std::string(business_type);
    r.currency = o.currency;
    r.tax_rate = o.tax_rate;
    r.is_active = o.is_active;
    r.created_at = o.created_at;
    r.updated_at = o.updated_at;
    return r;
}

}  // namespace pos::transformer
