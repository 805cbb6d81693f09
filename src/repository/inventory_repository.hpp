#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"

namespace pos::repository {

class InventoryRepositoryImpl final : public processor::InventoryRepository {
public:
    explicit InventoryRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Inventory& row) override;
    Result<entities::Inventory> GetByID(const Uuid& id) override;
    Result<entities::Inventory> GetByIDForUpdate(const Uuid& id) override;
    Result<entities::Inventory> GetWithRelations(const Uuid& id) override;
    Result<entities::Inventory> GetByProductAndOutlet(const Uuid& product_id, const Uuid& outlet_id) override;
    std::pair<Result<entities::Product>, Result<entities::Outlet>> GetProductAndOutlet(
        const Uuid& product_id, const Uuid& outlet_id) override;
    Result<std::vector<entities::Inventory>> GetByOutlet(const Uuid& outlet_id) override;
    Result<std::vector<entities::Inventory>> GetByProduct(const Uuid& product_id) override;
    Result<std::vector<entities::Inventory>> GetLowStock(const Uuid& outlet_id) override;
    Result<std::vector<entities::Inventory>> GetZeroStock(const Uuid& outlet_id) override;
    Status Update(entities::Inventory& row) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::Inventory>> List(const db::Filters& filters, int64_t limit,
                                                            int64_t offset) override;
    Result<entities::Inventory> AdjustQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                               int64_t delta) override;
    Status AdjustQuantityAtCommit(const Uuid& product_id, const Uuid& outlet_id, int64_t delta,
                                  const processor::StockChangeOrigin& origin,
                                  db::Pool::FailureWording on_failure) override;
    Result<entities::Inventory> SetQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                            int64_t quantity) override;
    Status UpdateReorderLevel(const Uuid& id, int64_t reorder_level) override;
    Status BulkCreate(std::vector<entities::Inventory>& rows) override;
    Status BulkAdjustQuantity(const std::map<Uuid, int64_t>& deltas, const Uuid& outlet_id) override;
    Result<double> GetTotalValueByOutlet(const Uuid& outlet_id) override;

private:
    // The rows matching w, each with its product (and the product's category) and outlet: one
    // statement.
    Result<std::vector<entities::Inventory>> FindWithRelations(const db::Where& w);
    // The pair's row after adding delta, created at 0 when missing; one statement.
    Result<entities::Inventory> Upsert(const Uuid& product_id, const Uuid& outlet_id, int64_t value,
                                       bool relative);

    db::Pool& db_;
};

}  // namespace pos::repository
