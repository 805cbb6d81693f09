#include "processor/outlet_processor.hpp"

#include "mappers/tenant_mapper.hpp"

namespace pos::processor {

Result<entities::Outlet> OutletProcessorImpl::Load(const Uuid& organization_id, const Uuid& outlet_id) {
    auto outlet = outlets_.GetByID(outlet_id);
    if (!outlet) return std::unexpected(Error::Wrap("outlet not found", outlet.error()));
    if (outlet->organization_id != organization_id) return Fail("outlet does not belong to the organization");
    return outlet;
}

Result<std::pair<std::vector<models::OutletResponse>, int64_t>>
OutletProcessorImpl::ListOutletsByOrganization(const Uuid& organization_id, int64_t page, int64_t limit) {
    auto list = outlets_.GetByOrganizationIDWithPagination(organization_id, limit, db::Offset(page, limit));
    if (!list) return std::unexpected(Error::Wrap("failed to get outlets", list.error()));
    std::vector<models::OutletResponse> out;
    out.reserve(list->rows.size());
    for (const auto& o : list->rows) out.push_back(mappers::ToOutletModel(o));
    return std::make_pair(std::move(out), list->total);
}

Result<models::OutletResponse> OutletProcessorImpl::GetOutletByID(const Uuid& organization_id,
                                                                  const Uuid& outlet_id) {
    auto outlet = Load(organization_id, outlet_id);
    if (!outlet) return std::unexpected(outlet.error());
    return mappers::ToOutletModel(*outlet);
}

Result<models::OutletResponse> OutletProcessorImpl::UpdateOutlet(const Uuid& outlet_id,
                                                                 const models::UpdateOutletRequest& req) {
    auto outlet = Load(req.organization_id, outlet_id);
    if (!outlet) return std::unexpected(outlet.error());
    if (req.name) outlet->name = *req.name;
    if (req.address) outlet->address = *req.address;
    if (req.tax_rate) outlet->tax_rate = *req.tax_rate;
    if (req.is_active) outlet->is_active = *req.is_active;
    // The phone number is checked but has nowhere to go: outlets keep none.
    if (auto ok = outlets_.Update(*outlet); !ok)
        return std::unexpected(Error::Wrap("failed to update outlet", ok.error()));
    return mappers::ToOutletModel(*outlet);
}

}  // namespace pos::processor
