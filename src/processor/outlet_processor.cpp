/*
 * Lists, reads and updates outlets for the organization in the caller's context. Work on a single
 * outlet goes through Load, which fetches by id and then compares the owner, while the listing
 * hands the caller's organization id to the repository query. Rows leave as responses built by
 * transformer::ToOutletResponse with one fixed business type. An update reads, merges and writes
 * inside one transaction, and builds its reply only after that has succeeded.
 */
#include "processor/outlet_processor.hpp"

#include <algorithm>

#include "transformer/tenant_transformer.hpp"

namespace pos::processor {
namespace {

// Outlets keep no business type; the replies of the outlet endpoints name this one.
constexpr std::string_view kBusinessType = "restaurant";

}  // namespace

// The lookup is by id alone, so the owner comparison is what confines a caller to its own outlets.
// A row lock lasts only as long as its transaction, so pass lock only from inside one, as
// UpdateOutlet does.
Result<entities::Outlet> OutletProcessorImpl::Load(const Ctx& ctx, const Uuid& outlet_id, bool lock) {
    auto outlet = lock ? outlets_.GetByIDForUpdate(outlet_id) : outlets_.GetByID(outlet_id);
    if (!outlet) return std::unexpected(Error::Wrap("outlet not found", outlet.error()));
    // Another organization's outlet is missing, not someone else's.
    if (outlet->organization_id != ctx.caller.OrganizationID)
        return std::unexpected(Error::Wrap("outlet not found", errors::RecordNotFound()));
    return outlet;
}

Result<contract::ListOutletsResponse> OutletProcessorImpl::ListOutlets(
    const Ctx& ctx, const contract::ListOutletsRequest& req) {
    auto list = outlets_.GetByOrganizationIDWithPagination(ctx.caller.OrganizationID, req.limit,
                                                           db::Offset(req.page, req.limit));
    if (!list) return std::unexpected(Error::Wrap("failed to get outlets", list.error()));
    contract::ListOutletsResponse out;
    out.outlets.reserve(list->rows.size());
    for (const auto& o : list->rows) out.outlets.push_back(transformer::ToOutletResponse(o, kBusinessType));
    out.total_count = list->total;
    out.page = req.page;
    out.limit = req.limit;
    // Rounds up, with a floor of one page: 41 rows at limit 20 give (41 + 19) / 20 = 3, and 0 rows
    // give 0, raised to 1. The limit is the divisor, so it must not be zero.
    out.total_pages = std::max<int64_t>(1, (out.total_count + req.limit - 1) / req.limit);
    return out;
}

Result<contract::OutletResponse> OutletProcessorImpl::GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) {
    auto outlet = Load(ctx, outlet_id);
    if (!outlet) return std::unexpected(outlet.error());
    return transformer::ToOutletResponse(*outlet, kBusinessType);
}

Result<contract::OutletResponse> OutletProcessorImpl::UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                                                   const contract::UpdateOutletRequest& req) {
    // Declared outside the lambda so that the merged row is still there for the reply.
    entities::Outlet outlet;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto loaded = Load(ctx, outlet_id, true);
        if (!loaded) return std::unexpected(loaded.error());
        outlet = std::move(*loaded);
        // Each test asks whether the field was sent, not what it holds, so a tax rate of 0 or an
        // is_active of false is stored.
        if (req.name) outlet.name = *req.name;
        if (req.address) outlet.address = *req.address;
        if (req.tax_rate) outlet.tax_rate = *req.tax_rate;
        if (req.is_active) outlet.is_active = *req.is_active;
        // The phone number is checked but has nowhere to go: outlets keep none.
        if (auto ok = outlets_.Update(outlet); !ok)
            return std::unexpected(Error::Wrap("failed to update outlet", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return transformer::ToOutletResponse(outlet, kBusinessType);
}

}  // namespace pos::processor
