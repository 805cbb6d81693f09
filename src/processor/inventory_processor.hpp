#pragma once
#include <vector>

#include "contract/inventory_contract.hpp"
#include "db/pool.hpp"
#include "repository/inventory_repository.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// Stock rows are reached through their parents: a row whose outlet, or a pair whose product or
// outlet, is not the caller's organization's is answered as a missing one.
class InventoryProcessor {
public:
    // A correction (PUT) reads and writes its row in one transaction of `db`, under a row lock.
    explicit InventoryProcessor(db::Pool& db) : db_(db), stock_(db) {}

    Result<entities::Inventory> CreateInventory(const Ctx& ctx, const contract::CreateInventoryRequest& req);
    Result<contract::ListInventoryResponse> ListInventory(const Ctx& ctx,
                                                          const contract::ListInventoryRequest& req);
    Result<entities::Inventory> GetInventoryByID(const Ctx& ctx, const Uuid& id);
    Result<entities::Inventory> UpdateInventory(const Ctx& ctx, const Uuid& id,
                                                const contract::UpdateInventoryRequest& req);
    Status DeleteInventory(const Ctx& ctx, const Uuid& id);
    Result<entities::Inventory> AdjustInventory(const Ctx& ctx, const contract::AdjustInventoryRequest& req);
    Result<std::vector<entities::Inventory>> GetLowStockItems(const Ctx& ctx, const Uuid& outlet_id);
    Result<std::vector<entities::Inventory>> GetZeroStockItems(const Ctx& ctx, const Uuid& outlet_id);

private:
    // "invalid product: ..." / "invalid outlet: ..." unless both exist in the organization.
    Status CheckProductAndOutlet(const Ctx& ctx, const Uuid& product_id, const Uuid& outlet_id);
    Status CheckOutlet(const Ctx& ctx, const Uuid& outlet_id);
    // "inventory not found: ..." unless the row's outlet is the organization's.
    Status CheckRowScope(const Ctx& ctx, const Result<entities::Inventory>& row);

    db::Pool& db_;
    repository::InventoryRepository stock_;
};

}  // namespace pos::processor
