#include "processor/outlet_processor.hpp"

#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"
#include "transformer/tenant_transformer.hpp"

namespace pos::processor {
namespace {

using Outlets = repository::Scoped<entities::Outlet>;

// Outlets keep no business type; the replies of the outlet endpoints name this one.
constexpr std::string_view kBusinessType = "restaurant";

Error NotFound(const Error& cause) { return Error::Wrap("outlet not found", cause); }

}  // namespace

Result<contract::ListOutletsResponse> OutletProcessor::ListOutlets(const Ctx& ctx,
                                                                   const contract::ListOutletsRequest& req) {
    Outlets outlets(db_, ctx);
    auto page = outlets.Page(outlets.Where(), req.limit, db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to get outlets", page.error()));
    contract::ListOutletsResponse out{{}, page->total, req.page, req.limit};
    out.items.reserve(page->rows.size());
    for (const auto& o : page->rows) out.items.push_back(transformer::ToOutletResponse(o, kBusinessType));
    return out;
}

Result<contract::OutletResponse> OutletProcessor::GetOutletByID(const Ctx& ctx, const Uuid& outlet_id) {
    auto outlet = Outlets(db_, ctx).Get(outlet_id);
    if (!outlet) return Fail(NotFound(outlet.error()));
    return transformer::ToOutletResponse(*outlet, kBusinessType);
}

Result<contract::OutletResponse> OutletProcessor::UpdateOutlet(const Ctx& ctx, const Uuid& outlet_id,
                                                               const contract::UpdateOutletRequest& req) {
    Outlets outlets(db_, ctx);
    entities::Outlet outlet;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto loaded = outlets.GetForUpdate(outlet_id);
        if (!loaded) return Fail(NotFound(loaded.error()));
        outlet = std::move(*loaded);
        if (req.name) outlet.name = *req.name;
        if (req.address) outlet.address = *req.address;
        if (req.tax_rate) outlet.tax_rate = *req.tax_rate;
        if (req.is_active) outlet.is_active = *req.is_active;
        // The phone number is checked but has nowhere to go: outlets keep none.
        if (auto ok = outlets.Save(outlet); !ok)
            return Fail(Error::Wrap("failed to update outlet", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return transformer::ToOutletResponse(outlet, kBusinessType);
}

}  // namespace pos::processor
