/*
 * Serves outlet listing, lookup and update by passing each request to the processor and wrapping
 * the result in an envelope. Requests are not checked or altered on the way.
 */
#include "service/outlet_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "outlet_service";

// Builds the error envelope in place, as no other function here needs one. *r is valid only past
// this test.
template <class T>
contract::Response Answer(const Result<T>& r) {
    if (!r)
        return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity),
                                       r.error().Message());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response OutletServiceImpl::ListOutlets(const Ctx& ctx, const contract::ListOutletsRequest& req) {
    return Answer(outlets_.ListOutlets(ctx, req));
}

contract::Response OutletServiceImpl::GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) {
    return Answer(outlets_.GetOutletByID(ctx, outlet_id));
}

contract::Response OutletServiceImpl::UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                                   const contract::UpdateOutletRequest& req) {
    return Answer(outlets_.UpdateOutlet(ctx, outlet_id, req));
}

}  // namespace pos::service
