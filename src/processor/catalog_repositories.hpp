#pragma once
// What processors need from the catalog tables.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/query.hpp"
#include "entities/catalog.hpp"
#include "processor/tenant_repositories.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The sale a stock change belongs to: the order whose history records what the stock could not
// cover, and who made it.
struct StockChangeOrigin {
    Uuid order_id;
    Uuid organization_id;
    std::optional<Uuid> user_id;
};

class CategoryRepository {
public:
    virtual ~CategoryRepository() = default;
    virtual Status Create(entities::Category& category) = 0;
    virtual Result<entities::Category> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::Category> GetByIDForUpdate(const Uuid& id) = 0;
    // How many products are filed under the category.
    virtual Result<int64_t> CountProducts(const Uuid& id) = 0;
    virtual Result<std::vector<entities::Category>> GetByOrganization(const Uuid& organization_id) = 0;
    virtual Result<std::vector<entities::Category>> GetByBusinessType(const std::string& business_type) = 0;
    virtual Status Update(entities::Category& category) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Keys: search, and any column name compared for equality.
    virtual Result<ListResult<entities::Category>> List(const db::Filters& filters, int64_t limit,
                                                        int64_t offset) = 0;
    virtual Result<entities::Category> GetByName(const Uuid& organization_id, const std::string& name) = 0;
    virtual Result<bool> ExistsByName(const Uuid& organization_id, const std::string& name,
                                      const std::optional<Uuid>& exclude_id) = 0;
};

// What still names a product.
struct ProductReferences {
    bool inventory = false;    // stock rows
    bool order_items = false;  // order lines
};

class ProductRepository {
public:
    virtual ~ProductRepository() = default;
    virtual Status Create(entities::Product& product) = 0;
    virtual Result<entities::Product> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::Product> GetByIDForUpdate(const Uuid& id) = 0;
    // With Category and ProductVariants, in one statement.
    virtual Result<entities::Product> GetWithCategory(const Uuid& id) = 0;
    virtual Result<ProductReferences> GetReferences(const Uuid& id) = 0;
    virtual Result<std::vector<entities::Product>> GetByOrganization(const Uuid& organization_id) = 0;
    virtual Result<std::vector<entities::Product>> GetByCategory(const Uuid& category_id) = 0;
    virtual Result<std::vector<entities::Product>> GetByBusinessType(const std::string& business_type) = 0;
    virtual Result<std::vector<entities::Product>> GetActiveByCategoryID(const Uuid& category_id) = 0;
    virtual Status Update(entities::Product& product) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Keys: search, price_min, price_max, and any column name compared for equality. Loads
    // Category and ProductVariants; the count and the page are one round trip.
    virtual Result<ListResult<entities::Product>> List(const db::Filters& filters, int64_t limit,
                                                       int64_t offset) = 0;
    virtual Result<entities::Product> GetBySKU(const Uuid& organization_id, const std::string& sku) = 0;
    virtual Result<bool> ExistsBySKU(const Uuid& organization_id, const std::string& sku,
                                     const std::optional<Uuid>& exclude_id) = 0;
    virtual Result<entities::Product> GetByName(const Uuid& organization_id, const std::string& name) = 0;
    virtual Result<bool> ExistsByName(const Uuid& organization_id, const std::string& name,
                                      const std::optional<Uuid>& exclude_id) = 0;
    virtual Status UpdateActiveStatus(const Uuid& id, bool active) = 0;
    virtual Result<std::vector<entities::Product>> GetLowCostProducts(const Uuid& organization_id,
                                                                      double max_cost) = 0;
};

// The one variant operation the order side needs.
class ProductVariantReader {
public:
    virtual ~ProductVariantReader() = default;
    virtual Result<entities::ProductVariant> GetByID(const Uuid& id) = 0;
};

class ProductVariantRepository : public ProductVariantReader {
public:
    virtual Status Create(entities::ProductVariant& variant) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::ProductVariant> GetByIDForUpdate(const Uuid& id) = 0;
    virtual Result<std::vector<entities::ProductVariant>> GetByProductID(const Uuid& product_id) = 0;
    virtual Result<entities::ProductVariant> GetByProductAndName(const Uuid& product_id,
                                                                 const std::string& name) = 0;
    virtual Status Update(entities::ProductVariant& variant) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    virtual Result<bool> ExistsByName(const Uuid& product_id, const std::string& name,
                                      const std::optional<Uuid>& exclude_id) = 0;
};

class InventoryRepository {
public:
    virtual ~InventoryRepository() = default;
    virtual Status Create(entities::Inventory& row) = 0;
    virtual Result<entities::Inventory> GetByID(const Uuid& id) = 0;
    // Inside a transaction: the row, locked until the transaction ends, so a whole-row save
    // cannot undo a concurrent adjustment.
    virtual Result<entities::Inventory> GetByIDForUpdate(const Uuid& id) = 0;
    // With Product, the product's Category, and Outlet, in one statement.
    virtual Result<entities::Inventory> GetWithRelations(const Uuid& id) = 0;
    virtual Result<entities::Inventory> GetByProductAndOutlet(const Uuid& product_id,
                                                              const Uuid& outlet_id) = 0;
    // The product and the outlet of a stock pair, looked up in one round trip.
    virtual std::pair<Result<entities::Product>, Result<entities::Outlet>> GetProductAndOutlet(
        const Uuid& product_id, const Uuid& outlet_id) = 0;
    // These four with relations, as GetWithRelations.
    virtual Result<std::vector<entities::Inventory>> GetByOutlet(const Uuid& outlet_id) = 0;
    virtual Result<std::vector<entities::Inventory>> GetByProduct(const Uuid& product_id) = 0;
    virtual Result<std::vector<entities::Inventory>> GetLowStock(const Uuid& outlet_id) = 0;
    virtual Result<std::vector<entities::Inventory>> GetZeroStock(const Uuid& outlet_id) = 0;
    virtual Status Update(entities::Inventory& row) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Keys: search, category_id, low_stock, zero_stock, organization_id (through the product),
    // and any inventory column compared for equality. Loads Product, its Category, and Outlet;
    // the count and the page are one round trip.
    virtual Result<ListResult<entities::Inventory>> List(const db::Filters& filters, int64_t limit,
                                                         int64_t offset) = 0;
    // Adds delta to the pair's stock (creating the row at 0 when missing), never below 0.
    virtual Result<entities::Inventory> AdjustQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                                       int64_t delta) = 0;
    // The same for a sale, sent with the caller's transaction's COMMIT (in one round trip), so the
    // stock row is locked for that round trip only; a failure, worded by `on_failure`, fails the
    // commit. Units the stock cannot cover still leave it at 0, and the same statement writes the
    // sale's history entry "inventory.oversold" with the missing units.
    virtual Status AdjustQuantityAtCommit(const Uuid& product_id, const Uuid& outlet_id, int64_t delta,
                                          const StockChangeOrigin& origin,
                                          db::Pool::FailureWording on_failure) = 0;
    virtual Result<entities::Inventory> SetQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                                    int64_t quantity) = 0;
    virtual Status UpdateReorderLevel(const Uuid& id, int64_t reorder_level) = 0;
    virtual Status BulkCreate(std::vector<entities::Inventory>& rows) = 0;
    virtual Status BulkAdjustQuantity(const std::map<Uuid, int64_t>& deltas, const Uuid& outlet_id) = 0;
    virtual Result<double> GetTotalValueByOutlet(const Uuid& outlet_id) = 0;
};

}  // namespace pos::processor
