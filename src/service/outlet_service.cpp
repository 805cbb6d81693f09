#include "service/outlet_service.hpp"

#include "constants/error_codes.hpp"
#include "transformer/tenant_transformer.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "outlet_service";
// Outlets keep no business type; the replies of the outlet endpoints name this one.
constexpr std::string_view kBusinessType = "restaurant";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

}  // namespace

contract::Response OutletServiceImpl::ListOutlets(const contract::ListOutletsRequest& req) {
    // search, business_type and is_active are accepted but do not narrow the list.
    auto list = outlets_.ListOutletsByOrganization(req.organization_id, req.page, req.limit);
    if (!list) return Failed(list.error());
    contract::ListOutletsResponse out;
    for (const auto& o : list->first)
        out.outlets.push_back(transformer::OutletResponseToContract(o, kBusinessType));
    out.total_count = list->second;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = std::max<int64_t>(1, (out.total_count + req.limit - 1) / req.limit);
    return contract::Response::Success(out.ToJson());
}

contract::Response OutletServiceImpl::GetOutletByID(const Uuid& organization_id, const Uuid& outlet_id) {
    auto outlet = outlets_.GetOutletByID(organization_id, outlet_id);
    if (!outlet) return Failed(outlet.error());
    return contract::Response::Success(
        transformer::OutletResponseToContract(*outlet, kBusinessType).ToJson());
}

contract::Response OutletServiceImpl::UpdateOutlet(const Uuid& outlet_id,
                                                   const contract::UpdateOutletRequest& req) {
    models::UpdateOutletRequest m{req.organization_id, req.name,     req.address,
                                  req.phone_number,    req.tax_rate, req.is_active};
    auto outlet = outlets_.UpdateOutlet(outlet_id, m);
    if (!outlet) return Failed(outlet.error());
    return contract::Response::Success(
        transformer::OutletResponseToContract(*outlet, kBusinessType).ToJson());
}

}  // namespace pos::service
