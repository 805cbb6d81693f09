#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/inventory_service.hpp"

namespace pos::processor {

class InventoryProcessorImpl final : public service::InventoryProcessor {
public:
    // A correction (PUT) reads and writes its row in one transaction of `db`, under a row lock.
    InventoryProcessorImpl(db::Pool& db, InventoryRepository& inventory, ProductRepository& products,
                           OutletRepository& outlets)
        : db_(db), inventory_(inventory), products_(products), outlets_(outlets) {}

    Result<entities::Inventory> CreateInventory(const Ctx& ctx,
                                                const contract::CreateInventoryRequest& req) override;
    Result<contract::ListInventoryResponse> ListInventory(const Ctx& ctx,
                                                          const contract::ListInventoryRequest& req) override;
    Result<entities::Inventory> GetInventoryByID(const Ctx& ctx, const Uuid& id) override;
    Result<entities::Inventory> UpdateInventory(const Ctx& ctx, const Uuid& id,
                                                const contract::UpdateInventoryRequest& req) override;
    Status DeleteInventory(const Ctx& ctx, const Uuid& id) override;
    Result<entities::Inventory> AdjustInventory(const Ctx& ctx,
                                                const contract::AdjustInventoryRequest& req) override;
    Result<std::vector<entities::Inventory>> GetLowStockItems(const Ctx& ctx, const Uuid& outlet_id) override;
    Result<std::vector<entities::Inventory>> GetZeroStockItems(const Ctx& ctx,
                                                               const Uuid& outlet_id) override;

private:
    // "invalid product: ..." / "invalid outlet: ..." unless both exist in the organization.
    Status CheckProductAndOutlet(const Uuid& organization_id, const Uuid& product_id, const Uuid& outlet_id);
    Status CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id);
    // "inventory not found: record not found" when the row's product is not the organization's.
    Status CheckRowScope(const Uuid& organization_id, const entities::Inventory& row);

    db::Pool& db_;
    InventoryRepository& inventory_;
    ProductRepository& products_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
