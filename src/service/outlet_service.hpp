#pragma once
#include <algorithm>
#include <utility>
#include <vector>

#include "contract/outlet_contract.hpp"
#include "contract/response.hpp"
#include "models/outlet_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the outlet service needs from the processor; every operation is confined to the
// given organization.
class OutletProcessor {
public:
    virtual ~OutletProcessor() = default;
    virtual Result<std::pair<std::vector<models::OutletResponse>, int64_t>> ListOutletsByOrganization(
        const Uuid& organization_id, int64_t page, int64_t limit) = 0;
    virtual Result<models::OutletResponse> GetOutletByID(const Uuid& organization_id,
                                                         const Uuid& outlet_id) = 0;
    virtual Result<models::OutletResponse> UpdateOutlet(const Uuid& outlet_id,
                                                        const models::UpdateOutletRequest& req) = 0;
};

}  // namespace pos::service

namespace pos::handler {

class OutletService {
public:
    virtual ~OutletService() = default;
    virtual contract::Response ListOutlets(const contract::ListOutletsRequest& req) = 0;
    virtual contract::Response GetOutletByID(const Uuid& organization_id, const Uuid& outlet_id) = 0;
    virtual contract::Response UpdateOutlet(const Uuid& outlet_id,
                                            const contract::UpdateOutletRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class OutletServiceImpl final : public handler::OutletService {
public:
    explicit OutletServiceImpl(OutletProcessor& outlets) : outlets_(outlets) {}
    contract::Response ListOutlets(const contract::ListOutletsRequest& req) override;
    contract::Response GetOutletByID(const Uuid& organization_id, const Uuid& outlet_id) override;
    contract::Response UpdateOutlet(const Uuid& outlet_id, const contract::UpdateOutletRequest& req) override;

private:
    OutletProcessor& outlets_;
};

}  // namespace pos::service
