#pragma once
#include "db/pool.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/outlet_service.hpp"

namespace pos::processor {

class OutletProcessorImpl final : public service::OutletProcessor {
public:
    // The pool runs an update's read and write in one transaction.
    OutletProcessorImpl(db::Pool& db, OutletRepository& outlets) : db_(db), outlets_(outlets) {}

    Result<contract::ListOutletsResponse> ListOutlets(const Ctx& ctx,
                                                      const contract::ListOutletsRequest& req) override;
    Result<contract::OutletResponse> GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) override;
    Result<contract::OutletResponse> UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                                  const contract::UpdateOutletRequest& req) override;

private:
    // The stored outlet when it belongs to the caller's organization.
    Result<entities::Outlet> Load(const Ctx& ctx, const Uuid& outlet_id, bool lock = false);

    db::Pool& db_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
