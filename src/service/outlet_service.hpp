/*
 * Defines how outlet requests pass from the handler side to the processor. One interface returns
 * envelopes to callers, the other returns results from the processor, and the class at the end
 * translates between them. Neither interface offers creation or deletion of outlets.
 */
#pragma once
#include "contract/outlet_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the outlet service needs from the processor; every operation is confined to the
// caller's organization.
class OutletProcessor {
public:
    virtual ~OutletProcessor() = default;
    // The caller's context is passed along because the organization limit is applied by the
    // processor; the service does not filter.
    virtual Result<contract::ListOutletsResponse> ListOutlets(const Ctx& ctx,
                                                              const contract::ListOutletsRequest& req) = 0;
    virtual Result<contract::OutletResponse> GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) = 0;
    virtual Result<contract::OutletResponse> UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                                          const contract::UpdateOutletRequest& req) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// The handler side depends on this interface alone, so it can be run against a substitute without
// a processor.
class OutletService {
public:
    virtual ~OutletService() = default;
    virtual contract::Response ListOutlets(const Ctx& ctx, const contract::ListOutletsRequest& req) = 0;
    virtual contract::Response GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) = 0;
    virtual contract::Response UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                            const contract::UpdateOutletRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class OutletServiceImpl final : public handler::OutletService {
public:
    // The processor must stay alive as long as the service, since only a reference is kept.
    explicit OutletServiceImpl(OutletProcessor& outlets) : outlets_(outlets) {}
    contract::Response ListOutlets(const Ctx& ctx, const contract::ListOutletsRequest& req) override;
    contract::Response GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) override;
    contract::Response UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                    const contract::UpdateOutletRequest& req) override;

private:
    OutletProcessor& outlets_;
};

}  // namespace pos::service
