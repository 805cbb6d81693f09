/*
 * Creates, lists, corrects, adjusts and deletes stock rows, one per product and outlet, on behalf
 * of the caller's organization. Calls that name a product or outlet check its owner before
 * touching stock; calls that name a row by id load it first and then check the owner through its
 * product. Listing instead passes the organization as a filter. Creation, correction and
 * adjustment end by reading the row again with its relations, so the answer shows stored values
 * and not the request's.
 */
#include "processor/inventory_processor.hpp"

namespace pos::processor {

namespace {
// Returning std::unexpected lets one helper serve both Status and Result methods, since it
// converts to either.
std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}
}  // namespace

// The product is judged before the outlet, so when both are wrong the caller hears only about the
// product.
Status InventoryProcessorImpl::CheckProductAndOutlet(const Uuid& organization_id, const Uuid& product_id,
                                                     const Uuid& outlet_id) {
    auto [product, outlet] = inventory_.GetProductAndOutlet(product_id, outlet_id);
    if (!product) return Wrap("invalid product", product.error());
    // Another organization's product gets the same error as a missing one, so the answer does not
    // reveal that it exists.
    if (product->organization_id != organization_id) return Wrap("invalid product", errors::RecordNotFound());
    if (!outlet) return Wrap("invalid outlet", outlet.error());
    if (outlet->organization_id != organization_id) return Wrap("invalid outlet", errors::RecordNotFound());
    return {};
}

Status InventoryProcessorImpl::CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id) {
    auto outlet = outlets_.GetByID(outlet_id);
    if (!outlet) return Wrap("invalid outlet", outlet.error());
    if (outlet->organization_id != organization_id) return Wrap("invalid outlet", errors::RecordNotFound());
    return {};
}

// Ownership is decided by the row's product. A row that came with its product needs no further
// query; otherwise the product is looked up, and a failed lookup also reads as "inventory not
// found".
Status InventoryProcessorImpl::CheckRowScope(const Uuid& organization_id, const entities::Inventory& row) {
    if (row.product) {
        if (row.product->organization_id != organization_id)
            return Wrap("inventory not found", errors::RecordNotFound());
        return {};
    }
    auto product = products_.GetByID(row.product_id);
    if (!product) return Wrap("inventory not found", product.error());
    if (product->organization_id != organization_id)
        return Wrap("inventory not found", errors::RecordNotFound());
    return {};
}

Result<entities::Inventory> InventoryProcessorImpl::CreateInventory(
    const Ctx& ctx, const contract::CreateInventoryRequest& req) {
    // The check returns a Status, so its error has to be repacked to fit this method's Result.
    if (auto ok = CheckProductAndOutlet(ctx.caller.OrganizationID, req.product_id, req.outlet_id); !ok)
        return std::unexpected(ok.error());
    // A failed lookup counts as no row; the unique pair key still refuses a concurrent twin.
    if (auto existing = inventory_.GetByProductAndOutlet(req.product_id, req.outlet_id); existing)
        return Fail(fmt::format("inventory already exists for product {} in outlet {}",
                                req.product_id.String(), req.outlet_id.String()));
    entities::Inventory row;
    row.outlet_id = req.outlet_id;
    row.product_id = req.product_id;
    row.quantity = req.quantity;
    row.reorder_level = req.reorder_level;
    if (auto ok = inventory_.Create(row); !ok) return Wrap("failed to create inventory", ok.error());
    // Uses the id the row holds after Create, so the insert must come first.
    auto created = inventory_.GetWithRelations(row.id);
    if (!created) return Wrap("failed to retrieve created inventory", created.error());
    return created;
}

Result<contract::ListInventoryResponse> InventoryProcessorImpl::ListInventory(
    const Ctx& ctx, const contract::ListInventoryRequest& req) {
    // The organization filter is set without condition and comes from the caller, not the request;
    // the filters below are added to it only when asked for.
    db::Filters filters{{"organization_id", db::P(ctx.caller.OrganizationID)}};
    if (req.outlet_id) filters.emplace_back("outlet_id", db::P(*req.outlet_id));
    if (req.product_id) filters.emplace_back("product_id", db::P(*req.product_id));
    if (req.category_id) filters.emplace_back("category_id", db::P(*req.category_id));
    // An absent flag and an explicit false mean the same: no filter. The two stock flags are
    // independent, so both can be passed at once.
    if (req.low_stock_only.value_or(false)) filters.emplace_back("low_stock", db::P(true));
    if (req.zero_stock_only.value_or(false)) filters.emplace_back("zero_stock", db::P(true));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));
    auto page = inventory_.List(filters, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Wrap("failed to list inventory", page.error());
    contract::ListInventoryResponse out;
    out.inventory = std::move(page->rows);
    out.total_count = page->total;
    out.page = req.page;
    out.limit = req.limit;
    // Rounds up: 41 rows at 20 a page give (41 + 19) / 20 = 3 pages, 40 rows give 59 / 20 = 2, and
    // no rows give 0. The limit is the divisor, so it must be at least 1 when the request gets
    // here.
    out.total_pages = (page->total + req.limit - 1) / req.limit;
    return out;
}

Result<entities::Inventory> InventoryProcessorImpl::GetInventoryByID(const Ctx& ctx, const Uuid& id) {
    auto row = inventory_.GetWithRelations(id);
    if (!row) return Wrap("inventory not found", row.error());
    // The row is fetched by id alone, so it must not be returned before this check.
    if (auto ok = CheckRowScope(ctx.caller.OrganizationID, *row); !ok) return std::unexpected(ok.error());
    return row;
}

// The read locks the row until the save commits: an adjustment arriving meanwhile waits and
// then applies on top of the corrected values instead of being overwritten by them.
Result<entities::Inventory> InventoryProcessorImpl::UpdateInventory(
    const Ctx& ctx, const Uuid& id, const contract::UpdateInventoryRequest& req) {
    auto done = db_.Transaction([&]() -> Status {
        auto row = inventory_.GetByIDForUpdate(id);
        if (!row) return Wrap("inventory not found", row.error());
        // Checked on the locked row before any field changes, so a foreign row is never written.
        if (auto ok = CheckRowScope(ctx.caller.OrganizationID, *row); !ok) return ok;
        // Presence decides, not the value: a quantity of 0 is a real correction, while an absent
        // field keeps what is stored.
        if (req.quantity) row->quantity = *req.quantity;
        if (req.reorder_level) row->reorder_level = *req.reorder_level;
        if (auto ok = inventory_.Update(*row); !ok) return Wrap("failed to update inventory", ok.error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // Read after the transaction, so the lock is not held while relations load. An adjustment that
    // was waiting may already show in the result.
    auto updated = inventory_.GetWithRelations(id);
    if (!updated) return Wrap("failed to retrieve updated inventory", updated.error());
    return updated;
}

Status InventoryProcessorImpl::DeleteInventory(const Ctx& ctx, const Uuid& id) {
    auto row = inventory_.GetByID(id);
    if (!row) return Wrap("inventory not found", row.error());
    // Delete takes only the id and cannot tell organizations apart, so the owner must be checked
    // first.
    if (auto ok = CheckRowScope(ctx.caller.OrganizationID, *row); !ok) return ok;
    if (auto ok = inventory_.Delete(id); !ok) return Wrap("failed to delete inventory", ok.error());
    return {};
}

// The reason has passed the validator; it is neither stored nor logged.
Result<entities::Inventory> InventoryProcessorImpl::AdjustInventory(
    const Ctx& ctx, const contract::AdjustInventoryRequest& req) {
    if (auto ok = CheckProductAndOutlet(ctx.caller.OrganizationID, req.product_id, req.outlet_id); !ok)
        return std::unexpected(ok.error());
    // The delta itself goes to the repository; computing a new quantity here from an earlier read
    // could lose a concurrent change. The pair carries no organization, which is why the check
    // above comes first.
    auto adjusted = inventory_.AdjustQuantity(req.product_id, req.outlet_id, req.delta);
    if (!adjusted) return Wrap("failed to adjust inventory quantity", adjusted.error());
    auto row = inventory_.GetWithRelations(adjusted->id);
    if (!row) return Wrap("failed to retrieve adjusted inventory", row.error());
    return row;
}

Result<std::vector<entities::Inventory>> InventoryProcessorImpl::GetLowStockItems(const Ctx& ctx,
                                                                                  const Uuid& outlet_id) {
    // GetLowStock sees only the outlet id, so this check is what keeps another organization's
    // stock out. An outlet with nothing low yields an empty list, not an error.
    if (auto ok = CheckOutlet(ctx.caller.OrganizationID, outlet_id); !ok) return std::unexpected(ok.error());
    auto rows = inventory_.GetLowStock(outlet_id);
    if (!rows) return Wrap("failed to get low stock items", rows.error());
    return rows;
}

Result<std::vector<entities::Inventory>> InventoryProcessorImpl::GetZeroStockItems(const Ctx& ctx,
                                                                                   const Uuid& outlet_id) {
    // The same ownership check is needed here, because GetZeroStock also selects by outlet id
    // alone.
    if (auto ok = CheckOutlet(ctx.caller.OrganizationID, outlet_id); !ok) return std::unexpected(ok.error());
    auto rows = inventory_.GetZeroStock(outlet_id);
    if (!rows) return Wrap("failed to get zero stock items", rows.error());
    return rows;
}

}  // namespace pos::processor
