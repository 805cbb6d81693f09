#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/inventory_service.hpp"

namespace pos::processor {

models::InventoryResponse ToInventoryModel(const entities::Inventory& row);

class InventoryProcessorImpl final : public service::InventoryProcessor {
public:
    // A correction (PUT) reads and writes its row in one transaction of `db`, under a row lock.
    InventoryProcessorImpl(db::Pool& db, InventoryRepository& inventory, ProductRepository& products,
                           OutletRepository& outlets)
        : db_(db), inventory_(inventory), products_(products), outlets_(outlets) {}

    Result<models::InventoryResponse> CreateInventory(const Uuid& organization_id,
                                                      const models::CreateInventoryRequest& req) override;
    Result<std::pair<std::vector<models::InventoryResponse>, int64_t>> ListInventory(const db::Filters& filters,
                                                                                    int64_t page,
                                                                                    int64_t limit) override;
    Result<models::InventoryResponse> GetInventoryByID(const Uuid& organization_id, const Uuid& id) override;
    Result<models::InventoryResponse> UpdateInventory(const Uuid& organization_id, const Uuid& id,
                                                      const models::UpdateInventoryRequest& req) override;
    Status DeleteInventory(const Uuid& organization_id, const Uuid& id) override;
    Result<models::InventoryResponse> AdjustInventory(const Uuid& organization_id, const Uuid& product_id,
                                                      const Uuid& outlet_id,
                                                      const models::InventoryAdjustmentRequest& req) override;
    Result<std::vector<models::InventoryResponse>> GetLowStockItems(const Uuid& organization_id,
                                                                    const Uuid& outlet_id) override;
    Result<std::vector<models::InventoryResponse>> GetZeroStockItems(const Uuid& organization_id,
                                                                     const Uuid& outlet_id) override;

private:
    // "invalid product: ..." / "invalid outlet: ..." unless it exists in the organization.
    // The product, once it and the outlet are found in the organization.
    Result<entities::Product> CheckProductAndOutlet(const Uuid& organization_id, const Uuid& product_id,
                                                    const Uuid& outlet_id);
    Status CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id);
    // "inventory not found: record not found" when the row's product is not the organization's.
    Status CheckRowScope(const Uuid& organization_id, const entities::Inventory& row);

    db::Pool& db_;
    InventoryRepository& inventory_;
    ProductRepository& products_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
