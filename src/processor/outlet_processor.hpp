#pragma once
#include "processor/tenant_repositories.hpp"
#include "service/outlet_service.hpp"

namespace pos::processor {

class OutletProcessorImpl final : public service::OutletProcessor {
public:
    explicit OutletProcessorImpl(OutletRepository& outlets) : outlets_(outlets) {}

    Result<std::pair<std::vector<models::OutletResponse>, int64_t>> ListOutletsByOrganization(
        const Uuid& organization_id, int64_t page, int64_t limit) override;
    Result<models::OutletResponse> GetOutletByID(const Uuid& organization_id, const Uuid& outlet_id) override;
    Result<models::OutletResponse> UpdateOutlet(const Uuid& outlet_id,
                                                const models::UpdateOutletRequest& req) override;

private:
    // The stored outlet when it belongs to the organization.
    Result<entities::Outlet> Load(const Uuid& organization_id, const Uuid& outlet_id);

    OutletRepository& outlets_;
};

}  // namespace pos::processor
