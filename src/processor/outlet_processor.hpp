/*
 * Declares listing, reading and updating of outlets, each call taking the request context and
 * answering with a Result that holds either the reply or an error.
 */
#pragma once
#include "contract/outlet_contract.hpp"
#include "db/pool.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The organization's outlets; another organization's are not found.
class OutletProcessor {
public:
    explicit OutletProcessor(db::Pool& db) : db_(db) {}

    Result<contract::ListOutletsResponse> ListOutlets(const Ctx& ctx,
                                                      const contract::ListOutletsRequest& req);
    Result<contract::OutletResponse> GetOutletByID(const Ctx& ctx, const Uuid& outlet_id);
    Result<contract::OutletResponse> UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                                  const contract::UpdateOutletRequest& req);

private:
    // Held by reference, so the pool must outlive this object.
    db::Pool& db_;
};

}  // namespace pos::processor
