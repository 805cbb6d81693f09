#include "processor/inventory_processor.hpp"

namespace pos::processor {

namespace {
std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}

Result<std::vector<models::InventoryResponse>> Models(const std::vector<entities::Inventory>& rows) {
    std::vector<models::InventoryResponse> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(ToInventoryModel(r));
    return out;
}
}  // namespace

models::InventoryResponse ToInventoryModel(const entities::Inventory& row) {
    return models::InventoryResponse{row.id,           row.outlet_id,     row.product_id, row.quantity,
                                     row.reorder_level, row.IsLowStock(), row.updated_at};
}

Result<entities::Product> InventoryProcessorImpl::CheckProductAndOutlet(const Uuid& organization_id,
                                                                        const Uuid& product_id,
                                                                        const Uuid& outlet_id) {
    auto [product, outlet] = inventory_.GetProductAndOutlet(product_id, outlet_id);
    if (!product) return Wrap("invalid product", product.error());
    if (product->organization_id != organization_id) return Wrap("invalid product", errors::RecordNotFound());
    if (!outlet) return Wrap("invalid outlet", outlet.error());
    if (outlet->organization_id != organization_id) return Wrap("invalid outlet", errors::RecordNotFound());
    return std::move(*product);
}

Status InventoryProcessorImpl::CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id) {
    auto outlet = outlets_.GetByID(outlet_id);
    if (!outlet) return Wrap("invalid outlet", outlet.error());
    if (outlet->organization_id != organization_id) return Wrap("invalid outlet", errors::RecordNotFound());
    return {};
}

Status InventoryProcessorImpl::CheckRowScope(const Uuid& organization_id, const entities::Inventory& row) {
    if (row.product) {
        if (row.product->organization_id != organization_id)
            return Wrap("inventory not found", errors::RecordNotFound());
        return {};
    }
    auto product = products_.GetByID(row.product_id);
    if (!product) return Wrap("inventory not found", product.error());
    if (product->organization_id != organization_id) return Wrap("inventory not found", errors::RecordNotFound());
    return {};
}

Result<models::InventoryResponse> InventoryProcessorImpl::CreateInventory(const Uuid& organization_id,
                                                                          const models::CreateInventoryRequest& req) {
    if (auto ok = CheckProductAndOutlet(organization_id, req.product_id, req.outlet_id); !ok)
        return std::unexpected(ok.error());
    // A failed lookup counts as no row; the unique pair key still refuses a concurrent twin.
    if (auto existing = inventory_.GetByProductAndOutlet(req.product_id, req.outlet_id); existing)
        return Fail(fmt::format("inventory already exists for product {} in outlet {}", req.product_id.String(),
                                req.outlet_id.String()));
    entities::Inventory row;
    row.outlet_id = req.outlet_id;
    row.product_id = req.product_id;
    row.quantity = req.quantity;
    row.reorder_level = req.reorder_level;
    if (auto ok = inventory_.Create(row); !ok) return Wrap("failed to create inventory", ok.error());
    auto created = inventory_.GetWithRelations(row.id);
    if (!created) return Wrap("failed to retrieve created inventory", created.error());
    return ToInventoryModel(*created);
}

Result<std::pair<std::vector<models::InventoryResponse>, int64_t>> InventoryProcessorImpl::ListInventory(
    const db::Filters& filters, int64_t page, int64_t limit) {
    auto list = inventory_.List(filters, limit, db::Offset(page, limit));
    if (!list) return Wrap("failed to list inventory", list.error());
    auto rows = Models(list->rows);
    return std::make_pair(std::move(*rows), list->total);
}

Result<models::InventoryResponse> InventoryProcessorImpl::GetInventoryByID(const Uuid& organization_id,
                                                                           const Uuid& id) {
    auto row = inventory_.GetWithRelations(id);
    if (!row) return Wrap("inventory not found", row.error());
    if (auto ok = CheckRowScope(organization_id, *row); !ok) return std::unexpected(ok.error());
    return ToInventoryModel(*row);
}

// The read locks the row until the save commits: an adjustment arriving meanwhile waits and
// then applies on top of the corrected values instead of being overwritten by them.
Result<models::InventoryResponse> InventoryProcessorImpl::UpdateInventory(const Uuid& organization_id,
                                                                          const Uuid& id,
                                                                          const models::UpdateInventoryRequest& req) {
    auto done = db_.Transaction([&](db::Executor&) -> Status {
        auto row = inventory_.GetByIDForUpdate(id);
        if (!row) return Wrap("inventory not found", row.error());
        if (auto ok = CheckRowScope(organization_id, *row); !ok) return ok;
        if (req.quantity) row->quantity = *req.quantity;
        if (req.reorder_level) row->reorder_level = *req.reorder_level;
        if (auto ok = inventory_.Update(*row); !ok) return Wrap("failed to update inventory", ok.error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    auto updated = inventory_.GetWithRelations(id);
    if (!updated) return Wrap("failed to retrieve updated inventory", updated.error());
    return ToInventoryModel(*updated);
}

Status InventoryProcessorImpl::DeleteInventory(const Uuid& organization_id, const Uuid& id) {
    auto row = inventory_.GetByID(id);
    if (!row) return Wrap("inventory not found", row.error());
    if (auto ok = CheckRowScope(organization_id, *row); !ok) return ok;
    if (auto ok = inventory_.Delete(id); !ok) return Wrap("failed to delete inventory", ok.error());
    return {};
}

// The reason has passed the validator; it is neither stored nor logged.
Result<models::InventoryResponse> InventoryProcessorImpl::AdjustInventory(
    const Uuid& organization_id, const Uuid& product_id, const Uuid& outlet_id,
    const models::InventoryAdjustmentRequest& req) {
    auto product = CheckProductAndOutlet(organization_id, product_id, outlet_id);
    if (!product) return std::unexpected(product.error());
    auto adjusted = inventory_.AdjustQuantity(product_id, outlet_id, req.delta);
    if (!adjusted) return Wrap("failed to adjust inventory quantity", adjusted.error());
    auto row = inventory_.GetWithRelationsOf(adjusted->id, *product, outlet_id);
    if (!row) return Wrap("failed to retrieve adjusted inventory", row.error());
    return ToInventoryModel(*row);
}

Result<std::vector<models::InventoryResponse>> InventoryProcessorImpl::GetLowStockItems(const Uuid& organization_id,
                                                                                        const Uuid& outlet_id) {
    if (auto ok = CheckOutlet(organization_id, outlet_id); !ok) return std::unexpected(ok.error());
    auto rows = inventory_.GetLowStock(outlet_id);
    if (!rows) return Wrap("failed to get low stock items", rows.error());
    return Models(*rows);
}

Result<std::vector<models::InventoryResponse>> InventoryProcessorImpl::GetZeroStockItems(const Uuid& organization_id,
                                                                                         const Uuid& outlet_id) {
    if (auto ok = CheckOutlet(organization_id, outlet_id); !ok) return std::unexpected(ok.error());
    auto rows = inventory_.GetZeroStock(outlet_id);
    if (!rows) return Wrap("failed to get zero stock items", rows.error());
    return Models(*rows);
}

}  // namespace pos::processor
