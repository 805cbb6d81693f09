#pragma once
// The stock statements that are more than a verb: reads with the product, its category and the
// outlet in one statement, the adjustments that create a missing row and record low stock in
// the same round trip, the sale's change sent with the COMMIT, and the bulk writes.
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "db/pool.hpp"
#include "entities/catalog.hpp"
#include "entities/tenant.hpp"
#include "repository/catalog_tables.hpp"
#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::repository {

// The sale a stock change belongs to: the order whose history records what the stock could not
// cover, and who made it.
struct StockChangeOrigin {
    Uuid order_id;
    Uuid organization_id;
    std::optional<Uuid> user_id;
};

class InventoryRepository {
public:
    explicit InventoryRepository(db::Pool& db) : db_(db) {}

    // With Product, the product's Category, and Outlet, in one statement.
    Result<entities::Inventory> GetWithRelations(const Uuid& id);
    // The product and the outlet of a stock pair by id alone, in one round trip, for the order
    // side, which checks their organization itself.
    std::pair<Result<entities::Product>, Result<entities::Outlet>> GetProductAndOutlet(const Uuid& product_id,
                                                                                       const Uuid& outlet_id);
    // These two with relations, as GetWithRelations.
    Result<std::vector<entities::Inventory>> GetLowStock(const Uuid& outlet_id);
    Result<std::vector<entities::Inventory>> GetZeroStock(const Uuid& outlet_id);
    // The stock rows matching `outlets` (a Scoped<Outlet> condition, which may name inventory and
    // products columns too), with relations; the count and the page are one round trip.
    Result<db::PageResult<entities::Inventory>> List(ScopedWhere outlets, int64_t limit, int64_t offset);
    // Adds delta to the pair's stock (creating the row at 0 when missing), never below 0.
    Result<entities::Inventory> AdjustQuantity(const Uuid& product_id, const Uuid& outlet_id, int64_t delta);
    // The same for a sale, sent with the caller's transaction's COMMIT (in one round trip), so the
    // stock row is locked for that round trip only, by one statement that also makes a missing
    // row; a failure, worded by `on_failure`, fails the commit. Units the stock cannot cover still
    // leave it at 0, and the same statement writes the sale's history entry "inventory.oversold"
    // with the missing units.
    Status AdjustQuantityAtCommit(const Uuid& product_id, const Uuid& outlet_id, int64_t delta,
                                  const StockChangeOrigin& origin, db::Pool::FailureWording on_failure);
    Status BulkCreate(std::vector<entities::Inventory>& rows);
    Status BulkAdjustQuantity(const std::map<Uuid, int64_t>& deltas, const Uuid& outlet_id);
    Result<double> GetTotalValueByOutlet(const Uuid& outlet_id);

private:
    // The rows matching w, each with its product (and the product's category) and outlet: one
    // statement.
    Result<std::vector<entities::Inventory>> FindWithRelations(const db::Where& w);
    // The pair's row after adding delta, created at 0 when missing; one statement.
    Result<entities::Inventory> Upsert(const Uuid& product_id, const Uuid& outlet_id, int64_t value,
                                       bool relative);

    // Borrowed; the pool must outlive the repository.
    db::Pool& db_;
};

}  // namespace pos::repository
