#include "repository/inventory_repository.hpp"

#include <unordered_map>

#include "repository/catalog_relations.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Category;
using entities::Inventory;
using entities::Outlet;
using entities::Product;

namespace {

constexpr std::string_view kProductsJoin = "JOIN products ON inventory.product_id = products.id";

// Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
Where InventoryFilters(const db::Filters& filters) {
    Where w;
    for (const auto& [key, value] : filters) {
        if (key == "search") {
            std::string pattern = "%" + value.text.value_or("") + "%";
            w.Join(kProductsJoin);
            w.Cond("products.name ILIKE ? OR products.sku ILIKE ?", {P(pattern), P(pattern)});
        } else if (key == "category_id") {
            w.Join(kProductsJoin);
            w.Cond("products.category_id = ?", {value});
        } else if (key == "organization_id") {
            w.Join(kProductsJoin);
            w.Cond("products.organization_id = ?", {value});
        } else if (key == "low_stock") {
            if (value.text == "true") w.Cond("inventory.quantity <= inventory.reorder_level");
        } else if (key == "zero_stock") {
            if (value.text == "true") w.Cond("inventory.quantity = 0");
        } else {
            w.Eq("inventory." + key, value);
        }
    }
    return w;
}

// Adds to the stock (relative) or sets it, never below 0. The unique (product_id, outlet_id)
// key serialises concurrent writers of one pair: the statement either inserts the row or
// updates the existing one under its row lock, so no change is lost and no second row appears.
const std::string& UpsertSql(bool relative) {
    static const std::string columns = db::ColumnList(db::Table<Inventory>::kColumns);
    static const std::string add =
        "INSERT INTO inventory (" + columns +
        ") VALUES ($1, $2, $3, GREATEST($4::bigint, 0), 0, $5) "
        "ON CONFLICT (product_id, outlet_id) DO UPDATE SET quantity = GREATEST(inventory.quantity + $4::bigint, 0), "
        "updated_at = EXCLUDED.updated_at RETURNING " +
        columns;
    static const std::string set =
        "INSERT INTO inventory (" + columns +
        ") VALUES ($1, $2, $3, GREATEST($4::bigint, 0), 0, $5) "
        "ON CONFLICT (product_id, outlet_id) DO UPDATE SET quantity = EXCLUDED.quantity, "
        "updated_at = EXCLUDED.updated_at RETURNING " +
        columns;
    return relative ? add : set;
}

}  // namespace

namespace {

std::vector<Uuid> ProductIds(const std::vector<Inventory>& rows) {
    std::vector<Uuid> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows) ids.push_back(r.product_id);
    return ids;
}

std::vector<Uuid> OutletIds(const std::vector<Inventory>& rows) {
    std::vector<Uuid> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows) ids.push_back(r.outlet_id);
    return ids;
}

void AttachProducts(std::vector<Inventory>& rows, std::vector<Product>& products, std::vector<Category>& categories) {
    std::unordered_map<Uuid, std::shared_ptr<Category>, UuidHash> category_by_id;
    for (auto& c : categories) category_by_id.emplace(c.id, std::make_shared<Category>(std::move(c)));
    std::unordered_map<Uuid, std::shared_ptr<Product>, UuidHash> product_by_id;
    for (auto& p : products) {
        auto shared = std::make_shared<Product>(std::move(p));
        if (auto it = category_by_id.find(shared->category_id); it != category_by_id.end())
            shared->category = it->second;
        product_by_id.emplace(shared->id, std::move(shared));
    }
    for (auto& r : rows)
        if (auto it = product_by_id.find(r.product_id); it != product_by_id.end()) r.product = it->second;
}

void AttachOutlets(std::vector<Inventory>& rows, std::vector<Outlet>& outlets) {
    std::unordered_map<Uuid, std::shared_ptr<Outlet>, UuidHash> by_id;
    for (auto& o : outlets) by_id.emplace(o.id, std::make_shared<Outlet>(std::move(o)));
    for (auto& r : rows)
        if (auto it = by_id.find(r.outlet_id); it != by_id.end()) r.outlet = it->second;
}

Result<std::vector<Category>> CategoriesOf(db::Executor& ex, const std::vector<Product>& products) {
    std::vector<Uuid> ids;
    ids.reserve(products.size());
    for (const auto& p : products) ids.push_back(p.category_id);
    return FindWhereIn<Category>(ex, "id", std::move(ids));
}

}  // namespace

Status InventoryRepositoryImpl::LoadProducts(std::vector<Inventory>& rows) {
    if (rows.empty()) return {};
    auto products = FindWhereIn<Product>(db_, "id", ProductIds(rows));
    if (!products) return std::unexpected(products.error());
    auto categories = CategoriesOf(db_, *products);
    if (!categories) return std::unexpected(categories.error());
    AttachProducts(rows, *products, *categories);
    return {};
}

Status InventoryRepositoryImpl::LoadOutlets(std::vector<Inventory>& rows) {
    if (rows.empty()) return {};
    auto outlets = FindWhereIn<Outlet>(db_, "id", OutletIds(rows));
    if (!outlets) return std::unexpected(outlets.error());
    AttachOutlets(rows, *outlets);
    return {};
}

Status InventoryRepositoryImpl::LoadProductsAndOutlets(std::vector<Inventory>& rows) {
    if (rows.empty()) return {};
    // Products and outlets do not depend on each other: one round trip for both.
    auto found = db_.ExecAll({WhereInStatement<Product>("id", ProductIds(rows)),
                              WhereInStatement<Outlet>("id", OutletIds(rows))});
    if (!found[0]) return std::unexpected(found[0].error());
    auto products = db::ReadAll<Product>(*found[0]);
    if (!products) return std::unexpected(products.error());
    auto categories = CategoriesOf(db_, *products);
    if (!categories) return std::unexpected(categories.error());
    if (!found[1]) return std::unexpected(found[1].error());
    auto outlets = db::ReadAll<Outlet>(*found[1]);
    if (!outlets) return std::unexpected(outlets.error());
    AttachProducts(rows, *products, *categories);
    AttachOutlets(rows, *outlets);
    return {};
}

Result<std::vector<Inventory>> InventoryRepositoryImpl::FindWithProducts(const Where& w) {
    auto rows = db::Find<Inventory>(db_, w);
    if (!rows) return rows;
    if (auto ok = LoadProducts(*rows); !ok) return std::unexpected(ok.error());
    return rows;
}

Status InventoryRepositoryImpl::Create(Inventory& row) { return db::Insert(db_, row); }

Result<Inventory> InventoryRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<Inventory>(db_, Where().Eq("id", P(id)));
}

Result<Inventory> InventoryRepositoryImpl::GetByIDForUpdate(const Uuid& id) {
    Where w;
    w.Eq("id", P(id));
    auto r = db_.Exec(db::SelectSql<Inventory>(w, "LIMIT 1 FOR UPDATE"), w.Values());
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    return db::Table<Inventory>::FromRow((*r)[0], 0);
}

Result<Inventory> InventoryRepositoryImpl::GetWithRelations(const Uuid& id) {
    auto row = GetByID(id);
    if (!row) return row;
    std::vector<Inventory> one{std::move(*row)};
    if (auto ok = LoadProductsAndOutlets(one); !ok) return std::unexpected(ok.error());
    return std::move(one.front());
}

Result<Inventory> InventoryRepositoryImpl::GetWithRelationsOf(const Uuid& id, const Product& product,
                                                              const Uuid& outlet_id) {
    // The statements GetWithRelations issues one after another, sent together: the row's product
    // and outlet, and the product's category, are known here beforehand. A row or product that
    // names others than expected is read again the sequential way.
    auto found = db_.ExecAll({db::FirstStatement<Inventory>(Where().Eq("id", P(id))),
                              WhereInStatement<Product>("id", {product.id}),
                              WhereInStatement<Category>("id", {product.category_id}),
                              WhereInStatement<Outlet>("id", {outlet_id})});
    auto row = db::FirstFrom<Inventory>(found[0]);
    if (!row) return row;
    if (row->product_id != product.id || row->outlet_id != outlet_id) return GetWithRelations(id);
    if (!found[1]) return std::unexpected(found[1].error());
    auto products = db::ReadAll<Product>(*found[1]);
    if (!products) return std::unexpected(products.error());
    if (products->size() != 1 || products->front().category_id != product.category_id)
        return GetWithRelations(id);
    if (!found[2]) return std::unexpected(found[2].error());
    auto categories = db::ReadAll<Category>(*found[2]);
    if (!categories) return std::unexpected(categories.error());
    if (!found[3]) return std::unexpected(found[3].error());
    auto outlets = db::ReadAll<Outlet>(*found[3]);
    if (!outlets) return std::unexpected(outlets.error());
    std::vector<Inventory> one{std::move(*row)};
    AttachProducts(one, *products, *categories);
    AttachOutlets(one, *outlets);
    return std::move(one.front());
}

Result<Inventory> InventoryRepositoryImpl::GetByProductAndOutlet(const Uuid& product_id, const Uuid& outlet_id) {
    return db::First<Inventory>(db_, Where().Eq("product_id", P(product_id)).Eq("outlet_id", P(outlet_id)));
}

std::pair<Result<Product>, Result<Outlet>> InventoryRepositoryImpl::GetProductAndOutlet(const Uuid& product_id,
                                                                                       const Uuid& outlet_id) {
    // The same statements as the product and outlet repositories' GetByID.
    auto found = db_.ExecAll({db::FirstStatement<Product>(Where().Eq("id", P(product_id))),
                              db::FirstStatement<Outlet>(Where().Eq("id", P(outlet_id)))});
    return {db::FirstFrom<Product>(found[0]), db::FirstFrom<Outlet>(found[1])};
}

Result<std::vector<Inventory>> InventoryRepositoryImpl::GetByOutlet(const Uuid& outlet_id) {
    return FindWithProducts(Where().Eq("outlet_id", P(outlet_id)));
}

Result<std::vector<Inventory>> InventoryRepositoryImpl::GetByProduct(const Uuid& product_id) {
    auto rows = db::Find<Inventory>(db_, Where().Eq("product_id", P(product_id)));
    if (!rows) return rows;
    if (auto ok = LoadOutlets(*rows); !ok) return std::unexpected(ok.error());
    return rows;
}

Result<std::vector<Inventory>> InventoryRepositoryImpl::GetLowStock(const Uuid& outlet_id) {
    return FindWithProducts(Where().Eq("outlet_id", P(outlet_id)).Cond("quantity <= reorder_level"));
}

Result<std::vector<Inventory>> InventoryRepositoryImpl::GetZeroStock(const Uuid& outlet_id) {
    return FindWithProducts(Where().Eq("outlet_id", P(outlet_id)).Cond("quantity = 0"));
}

Status InventoryRepositoryImpl::Update(Inventory& row) { return db::Save(db_, row); }

Status InventoryRepositoryImpl::Delete(const Uuid& id) { return db::Delete<Inventory>(db_, Where().Eq("id", P(id))); }

Result<processor::ListResult<Inventory>> InventoryRepositoryImpl::List(const db::Filters& filters, int64_t limit,
                                                                       int64_t offset) {
    auto page = db::Page<Inventory>(db_, InventoryFilters(filters), limit, offset);
    if (!page) return std::unexpected(page.error());
    if (auto ok = LoadProductsAndOutlets(page->rows); !ok) return std::unexpected(ok.error());
    return processor::ListResult<Inventory>{std::move(page->rows), page->total};
}

Result<int64_t> InventoryRepositoryImpl::Count(const db::Filters& filters) {
    return db::Count<Inventory>(db_, InventoryFilters(filters));
}

Result<Inventory> InventoryRepositoryImpl::Upsert(const Uuid& product_id, const Uuid& outlet_id, int64_t value,
                                                  bool relative) {
    auto r = db_.Exec(UpsertSql(relative),
                      {P(Uuid::NewV4()), P(outlet_id), P(product_id), P(value), P(json::Now())});
    if (!r) {
        // Only the insert half can break a reference: the pair had no row and could not get one.
        if (r.error().Is(db::kForeignKeyViolation))
            return std::unexpected(Error::Wrap("failed to create inventory record", r.error()));
        return std::unexpected(r.error());
    }
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    return db::Table<Inventory>::FromRow((*r)[0], 0);
}

Result<Inventory> InventoryRepositoryImpl::AdjustQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                                          int64_t delta) {
    return Upsert(product_id, outlet_id, delta, true);
}

Result<Inventory> InventoryRepositoryImpl::SetQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                                       int64_t quantity) {
    return Upsert(product_id, outlet_id, quantity, false);
}

Status InventoryRepositoryImpl::UpdateReorderLevel(const Uuid& id, int64_t reorder_level) {
    return db::UpdateColumns<Inventory>(db_, Where().Eq("id", P(id)), {{"reorder_level", P(reorder_level)}});
}

Status InventoryRepositoryImpl::BulkCreate(std::vector<Inventory>& rows) {
    if (rows.size() <= 100) return db::InsertBatch(db_, rows, 100);
    return db_.Transaction([&](db::Executor& tx) { return db::InsertBatch(tx, rows, 100); });
}

Status InventoryRepositoryImpl::BulkAdjustQuantity(const std::map<Uuid, int64_t>& deltas, const Uuid& outlet_id) {
    // The map's order is the lock order, so two bulk adjustments cannot deadlock each other.
    return db_.Transaction([&](db::Executor&) -> Status {
        for (const auto& [product_id, delta] : deltas) {
            auto row = Upsert(product_id, outlet_id, delta, true);
            if (!row) {
                if (row.error().Is(db::kForeignKeyViolation))
                    return std::unexpected(Error::Wrapf(*row.error().Cause(),
                                                        "failed to create inventory record for product {}: {}",
                                                        product_id.String(), row.error().Cause()->Message()));
                return std::unexpected(row.error());
            }
        }
        return {};
    });
}

Result<double> InventoryRepositoryImpl::GetTotalValueByOutlet(const Uuid& outlet_id) {
    // An outlet without stock rows is worth 0.
    auto r = db_.Exec(
        "SELECT COALESCE(SUM(inventory.quantity * products.cost), 0) FROM inventory "
        "JOIN products ON inventory.product_id = products.id WHERE inventory.outlet_id = $1",
        {P(outlet_id)});
    if (!r) return std::unexpected(r.error());
    return (*r)[0].Double(0);
}

}  // namespace pos::repository
