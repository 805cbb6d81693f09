#include "processor/inventory_processor.hpp"

#include "repository/tenant_tables.hpp"

namespace pos::processor {

using db::P;
using entities::Inventory;

namespace {

std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}

db::Where ByID(const Uuid& id) { return db::Where().Eq("id", P(id)); }

}  // namespace

Status InventoryProcessor::CheckProductAndOutlet(const Ctx& ctx, const Uuid& product_id,
                                                 const Uuid& outlet_id) {
    if (auto product = repository::Scoped<entities::Product>(db_, ctx).Get(product_id); !product)
        return Wrap("invalid product", product.error());
    return CheckOutlet(ctx, outlet_id);
}

Status InventoryProcessor::CheckOutlet(const Ctx& ctx, const Uuid& outlet_id) {
    if (auto outlet = repository::Scoped<entities::Outlet>(db_, ctx).Get(outlet_id); !outlet)
        return Wrap("invalid outlet", outlet.error());
    return {};
}

Status InventoryProcessor::CheckRowScope(const Ctx& ctx, const Result<Inventory>& row) {
    if (!row) return Wrap("inventory not found", row.error());
    if (auto outlet = repository::Scoped<entities::Outlet>(db_, ctx).Get(row->outlet_id); !outlet)
        return Wrap("inventory not found", outlet.error());
    return {};
}

Result<Inventory> InventoryProcessor::CreateInventory(const Ctx& ctx,
                                                      const contract::CreateInventoryRequest& req) {
    if (auto ok = CheckProductAndOutlet(ctx, req.product_id, req.outlet_id); !ok)
        return std::unexpected(ok.error());
    // A failed lookup counts as no row; the unique pair key still refuses a concurrent twin.
    if (db::First<Inventory>(
            db_, db::Where().Eq("product_id", P(req.product_id)).Eq("outlet_id", P(req.outlet_id))))
        return Fail(errors::Conflict(fmt::format("inventory already exists for product {} in outlet {}",
                                                 req.product_id.String(), req.outlet_id.String()),
                                     "inventory_exists"));
    Inventory row;
    row.outlet_id = req.outlet_id;
    row.product_id = req.product_id;
    row.quantity = req.quantity;
    row.reorder_level = req.reorder_level;
    if (auto ok = db::Insert(db_, row); !ok) return Wrap("failed to create inventory", ok.error());
    auto created = stock_.GetWithRelations(row.id);
    if (!created) return Wrap("failed to retrieve created inventory", created.error());
    return created;
}

Result<contract::ListInventoryResponse> InventoryProcessor::ListInventory(
    const Ctx& ctx, const contract::ListInventoryRequest& req) {
    // The organization's rows: those of its outlets.
    repository::Scoped<entities::Outlet> outlets(db_, ctx);
    auto w = outlets.Where();
    if (req.outlet_id) w.Eq("inventory.outlet_id", P(*req.outlet_id));
    if (req.product_id) w.Eq("inventory.product_id", P(*req.product_id));
    if (req.category_id) w.Cond("products.category_id = ?", {P(*req.category_id)});
    if (req.low_stock_only.value_or(false)) w.Cond("inventory.quantity <= inventory.reorder_level");
    if (req.zero_stock_only.value_or(false)) w.Cond("inventory.quantity = 0");
    // Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
    if (!req.search.empty()) {
        std::string pattern = db::Contains(req.search);
        w.Cond("products.name ILIKE ? OR products.sku ILIKE ?", {P(pattern), P(pattern)});
    }
    auto page = stock_.List(w, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Wrap("failed to list inventory", page.error());
    return contract::ListInventoryResponse{std::move(page->rows), page->total, req.page, req.limit};
}

Result<Inventory> InventoryProcessor::GetInventoryByID(const Ctx& ctx, const Uuid& id) {
    auto row = stock_.GetWithRelations(id);
    if (auto ok = CheckRowScope(ctx, row); !ok) return std::unexpected(ok.error());
    return row;
}

// The read locks the row until the save commits: an adjustment arriving meanwhile waits and
// then applies on top of the corrected values instead of being overwritten by them.
Result<Inventory> InventoryProcessor::UpdateInventory(const Ctx& ctx, const Uuid& id,
                                                      const contract::UpdateInventoryRequest& req) {
    auto done = db_.Transaction([&]() -> Status {
        auto row = db::FirstForUpdate<Inventory>(db_, ByID(id));
        if (auto ok = CheckRowScope(ctx, row); !ok) return ok;
        if (req.quantity) row->quantity = *req.quantity;
        if (req.reorder_level) row->reorder_level = *req.reorder_level;
        if (auto ok = db::Save(db_, *row); !ok) return Wrap("failed to update inventory", ok.error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    auto updated = stock_.GetWithRelations(id);
    if (!updated) return Wrap("failed to retrieve updated inventory", updated.error());
    return updated;
}

Status InventoryProcessor::DeleteInventory(const Ctx& ctx, const Uuid& id) {
    if (auto ok = CheckRowScope(ctx, db::First<Inventory>(db_, ByID(id))); !ok) return ok;
    if (auto ok = db::Delete<Inventory>(db_, ByID(id)); !ok)
        return Wrap("failed to delete inventory", ok.error());
    return {};
}

// The reason has passed the validator; it is neither stored nor logged.
Result<Inventory> InventoryProcessor::AdjustInventory(const Ctx& ctx,
                                                      const contract::AdjustInventoryRequest& req) {
    if (auto ok = CheckProductAndOutlet(ctx, req.product_id, req.outlet_id); !ok)
        return std::unexpected(ok.error());
    auto adjusted = stock_.AdjustQuantity(req.product_id, req.outlet_id, req.delta);
    if (!adjusted) return Wrap("failed to adjust inventory quantity", adjusted.error());
    auto row = stock_.GetWithRelations(adjusted->id);
    if (!row) return Wrap("failed to retrieve adjusted inventory", row.error());
    return row;
}

Result<std::vector<Inventory>> InventoryProcessor::GetLowStockItems(const Ctx& ctx, const Uuid& outlet_id) {
    if (auto ok = CheckOutlet(ctx, outlet_id); !ok) return std::unexpected(ok.error());
    auto rows = stock_.GetLowStock(outlet_id);
    if (!rows) return Wrap("failed to get low stock items", rows.error());
    return rows;
}

Result<std::vector<Inventory>> InventoryProcessor::GetZeroStockItems(const Ctx& ctx, const Uuid& outlet_id) {
    if (auto ok = CheckOutlet(ctx, outlet_id); !ok) return std::unexpected(ok.error());
    auto rows = stock_.GetZeroStock(outlet_id);
    if (!rows) return Wrap("failed to get zero stock items", rows.error());
    return rows;
}

}  // namespace pos::processor
