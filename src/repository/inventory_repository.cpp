#include "repository/inventory_repository.hpp"

#include "entities/order_event.hpp"
#include "entities/webhook.hpp"
#include "repository/catalog_relations.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Category;
using entities::Inventory;
using entities::Outlet;
using entities::Product;

namespace {

// A page's conditions may name the row's outlet (its organization) and its product (search,
// category); every row has both.
constexpr std::string_view kOutletsJoin = "JOIN outlets ON inventory.outlet_id = outlets.id";
// Shared by three filters so that they hand Join the identical text when a request combines them.
constexpr std::string_view kProductsJoin = "JOIN products ON inventory.product_id = products.id";

// A pair without a stock row gets one at 0 first (waiting for a concurrent maker), so the change
// below always finds a row to lock. The unique (product_id, outlet_id) key keeps it to one row.
const std::string& CreateMissingSql() {
    static const std::string sql =
        "INSERT INTO inventory (" + db::ColumnList(db::Table<Inventory>::kColumns) +
        ") VALUES ($1, $2, $3, 0, 0, $4) ON CONFLICT (product_id, outlet_id) DO NOTHING";
    return sql;
}

// Adds to the stock (relative) or sets it, never below 0, under the row's lock. The locking read
// gives the quantity the change applied to, so the same statement records "inventory.low_stock"
// when the change takes the stock from above the reorder level to at or below it: no further
// round trip holds the row.
const std::string& ChangeSql(bool relative) {
    const auto make = [](std::string_view quantity) {
        const std::string columns = db::ColumnList(db::Table<Inventory>::kColumns);
        return "WITH moved AS (UPDATE inventory SET quantity = " + std::string(quantity) +
               ", updated_at = $4::timestamptz FROM (SELECT id, quantity FROM inventory WHERE product_id = "
               "$1::uuid AND outlet_id = $2::uuid FOR UPDATE) AS locked WHERE inventory.id = locked.id "
               "RETURNING inventory.*, locked.quantity AS before), "
               "low AS (INSERT INTO order_events (organization_id, event_type, payload, created_at) SELECT "
               "products.organization_id, $5::text, jsonb_build_object('product_id', moved.product_id, "
               "'outlet_id', moved.outlet_id, 'quantity_before', moved.before, 'quantity_after', "
               "moved.quantity, "
               "'reorder_level', moved.reorder_level), $4::timestamptz FROM moved JOIN products ON "
               "products.id = "
               "moved.product_id WHERE moved.before > moved.reorder_level AND moved.quantity <= "
               "moved.reorder_level RETURNING 1) "
               "SELECT " +
               columns + " FROM moved";
    };
    static const std::string add = make("GREATEST(locked.quantity + $3::bigint, 0)");
    static const std::string set = make("GREATEST($3::bigint, 0)");
    return relative ? add : set;
}

// A sale's stock change: takes the units under the row's lock, never below 0, and makes the row
// at 0 first when the pair has none. The common case is one upsert on the (product_id, outlet_id)
// key, so the row is found through that index whatever plan the rest would get, and is locked
// (waiting for a sale that holds it) by that one statement. When the stock cannot cover the
// units, the upsert leaves the row locked but unchanged and `short` sets it to 0 under a locking
// read, which gives the quantity as it is once locked; it runs only then. Either way the quantity
// before is the one the change applied to, so the units it could not cover are recorded in the
// order's history by the same statement. `moved` keeps the figures further entries are drawn from.
const std::string& SaleTakeSql() {
    static const std::string sql =
        "WITH took AS (INSERT INTO inventory (" + db::ColumnList(db::Table<Inventory>::kColumns) +
        ") VALUES ($10, $2, $1, GREATEST($3::bigint, 0), 0, $4) ON CONFLICT (product_id, outlet_id) DO "
        "UPDATE SET "
        "quantity = "
        "inventory.quantity + $3::bigint, updated_at = $4::timestamptz WHERE inventory.quantity + $3::bigint "
        ">= 0 "
        "RETURNING inventory.id, inventory.product_id, inventory.outlet_id, inventory.quantity, "
        "inventory.reorder_level), "
        "short AS (UPDATE inventory SET quantity = 0, updated_at = $4::timestamptz FROM (SELECT id, quantity "
        "FROM inventory WHERE product_id = $1::uuid AND outlet_id = $2::uuid AND NOT EXISTS (SELECT FROM "
        "took) "
        "FOR UPDATE) AS locked WHERE inventory.id = locked.id AND NOT EXISTS (SELECT FROM took) RETURNING "
        "inventory.product_id, inventory.outlet_id, locked.quantity AS quantity_before, inventory.quantity "
        "AS "
        "quantity_after, inventory.reorder_level), "
        // A row the upsert made had none before.
        "moved AS (SELECT product_id, outlet_id, CASE WHEN id = $10::uuid THEN 0 ELSE quantity - $3::bigint "
        "END "
        "AS quantity_before, quantity AS quantity_after, reorder_level FROM took UNION ALL SELECT "
        "product_id, "
        "outlet_id, quantity_before, quantity_after, reorder_level FROM short), "
        "oversold AS (INSERT INTO order_events (order_id, organization_id, user_id, event_type, payload, "
        "created_at) SELECT $5::uuid, $6::uuid, $7::uuid, $8::text, jsonb_build_object('product_id', "
        "product_id, 'outlet_id', outlet_id, 'missing_units', -($3::bigint + quantity_before), 'units_sold', "
        "-$3::bigint, 'quantity_before', quantity_before, 'quantity_after', quantity_after), $4::timestamptz "
        "FROM moved "
        "WHERE quantity_before + $3::bigint < 0 RETURNING 1), "
        "low AS (INSERT INTO order_events (organization_id, user_id, event_type, payload, created_at) SELECT "
        "$6::uuid, $7::uuid, $9::text, jsonb_build_object('product_id', product_id, 'outlet_id', outlet_id, "
        "'order_id', $5::uuid, 'quantity_before', quantity_before, 'quantity_after', quantity_after, "
        "'reorder_level', reorder_level), $4::timestamptz FROM moved WHERE quantity_before > reorder_level "
        "AND "
        "quantity_after <= reorder_level RETURNING 1) "
        "SELECT quantity_before, quantity_after FROM moved";
    return sql;
}

// The rows `inventory_select` (a NumberedSelect) yields, in its order, each with its product, the
// product's category and its outlet.
std::string WithRelations(const std::string& inventory_select) {
    // Naming the subquery inventory lets the joins refer to it like the table. Left joins keep
    // stock rows whose product, category or outlet is not found. Any LIMIT sits inside the
    // subquery and so counts stock rows before joining. The order is applied again outside because
    // SQL does not promise that a subquery's order survives a join.
    return "SELECT " + db::SelectList<Inventory>() + ", " + db::SelectList<Product>() + ", " +
           db::SelectList<Category>() + ", " + db::SelectList<Outlet>() + " FROM (" + inventory_select +
           ") AS inventory LEFT JOIN products ON products.id = inventory.product_id"
           " LEFT JOIN categories ON categories.id = products.category_id"
           " LEFT JOIN outlets ON outlets.id = inventory.outlet_id ORDER BY inventory." +
           std::string(kSelectOrder);
}

// Accepts the query's Result directly, so callers can pass an execution straight in and a failed
// query comes back as the same error.
Result<std::vector<Inventory>> ReadWithRelations(const Result<db::Rows>& found) {
    if (!found) return std::unexpected(found.error());
    // The offsets follow the select list in WithRelations: inventory, product, category, outlet.
    // If those had 6, 10 and 4 columns before the outlet, product would start at 6, category at 16
    // and outlet at 20. Reordering one side alone would read columns into the wrong objects.
    constexpr int kProduct = ColumnCount<Inventory>();
    constexpr int kCategory = kProduct + ColumnCount<Product>();
    constexpr int kOutlet = kCategory + ColumnCount<Category>();
    std::vector<Inventory> out;
    out.reserve(static_cast<size_t>(found->Size()));
    for (int i = 0; i < found->Size(); ++i) {
        auto r = (*found)[i];
        auto row = db::Table<Inventory>::FromRow(r, 0);
        // One unreadable row fails the whole read, so callers do not get a list with silent gaps.
        // The joined parts below follow the same rule.
        if (!row) return std::unexpected(row.error());
        auto product = ReadJoined<Product>(r, kProduct);
        if (!product) return std::unexpected(product.error());
        auto category = ReadJoined<Category>(r, kCategory);
        if (!category) return std::unexpected(category.error());
        auto outlet = ReadJoined<Outlet>(r, kOutlet);
        if (!outlet) return std::unexpected(outlet.error());
        row->product = std::move(*product);
        // The category hangs under the product, so without a product there is nowhere to put it.
        if (row->product) row->product->category = std::move(*category);
        row->outlet = std::move(*outlet);
        out.push_back(std::move(*row));
    }
    return out;
}

}  // namespace

Result<std::vector<Inventory>> InventoryRepository::FindWithRelations(const Where& w) {
    return ReadWithRelations(db_.ExecRead(WithRelations(NumberedSelect<Inventory>(w)), w.Values()));
}

Result<Inventory> InventoryRepository::GetWithRelations(const Uuid& id) {
    auto rows = FindWithRelations(Where().Eq("id", P(id)));
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

std::pair<Result<Product>, Result<Outlet>> InventoryRepository::GetProductAndOutlet(const Uuid& product_id,
                                                                                    const Uuid& outlet_id) {
    // The same statements as the product and outlet repositories' GetByID.
    auto found = db_.ExecAll({db::FirstStatement<Product>(Where().Eq("id", P(product_id))),
                              db::FirstStatement<Outlet>(Where().Eq("id", P(outlet_id)))});
    return {db::FirstFrom<Product>(found[0]), db::FirstFrom<Outlet>(found[1])};
}

Result<std::vector<Inventory>> InventoryRepository::GetLowStock(const Uuid& outlet_id) {
    return FindWithRelations(Where().Eq("outlet_id", P(outlet_id)).Cond("quantity <= reorder_level"));
}

Result<std::vector<Inventory>> InventoryRepository::GetZeroStock(const Uuid& outlet_id) {
    return FindWithRelations(Where().Eq("outlet_id", P(outlet_id)).Cond("quantity = 0"));
}

Result<db::PageResult<Inventory>> InventoryRepository::List(ScopedWhere outlets, int64_t limit,
                                                            int64_t offset) {
    // The count and the page with its relations, in one pipeline.
    const Where& w = outlets.Join(kOutletsJoin).Join(kProductsJoin).Where();
    int n = static_cast<int>(w.Values().size());
    db::Params page_params = w.Values();
    page_params.push_back(P(limit));
    page_params.push_back(P(offset));
    auto page_select = NumberedSelect<Inventory>(w, fmt::format("LIMIT ${} OFFSET ${}", n + 1, n + 2));
    auto found = db_.ExecAll({{db::CountSql<Inventory>(w), w.Values(), db::Kind::Read},
                              {WithRelations(page_select), std::move(page_params), db::Kind::Read}});
    if (!found[0]) return std::unexpected(found[0].error());
    int64_t total = (*found[0])[0].Int(0);
    auto rows = ReadWithRelations(found[1]);
    if (!rows) return std::unexpected(rows.error());
    return db::PageResult<Inventory>{std::move(*rows), total};
}

Result<Inventory> InventoryRepository::Upsert(const Uuid& product_id, const Uuid& outlet_id, int64_t value,
                                              bool relative) {
    // One round trip: the missing row and the change are sent together.
    const db::Param at = P(json::Now());
    auto found = db_.ExecAll(
        {{CreateMissingSql(), {P(Uuid::NewV4()), P(outlet_id), P(product_id), at}, db::Kind::Write},
         {ChangeSql(relative),
          {P(product_id), P(outlet_id), P(value), at, P(entities::webhook_event_type::kLowStock)},
          db::Kind::Write}});
    for (auto& r : found) {
        if (r) continue;
        // Only the insert can break a reference: the pair had no row and could not get one.
        if (r.error().Is(db::kForeignKeyViolation))
            return std::unexpected(Error::Wrap("failed to create inventory record", r.error()));
        return std::unexpected(r.error());
    }
    if (found[1]->Size() == 0) return std::unexpected(errors::RecordNotFound());
    return db::Table<Inventory>::FromRow((*found[1])[0], 0);
}

Result<Inventory> InventoryRepository::AdjustQuantity(const Uuid& product_id, const Uuid& outlet_id,
                                                      int64_t delta) {
    return Upsert(product_id, outlet_id, delta, true);
}

Status InventoryRepository::AdjustQuantityAtCommit(const Uuid& product_id, const Uuid& outlet_id,
                                                   int64_t delta, const StockChangeOrigin& origin,
                                                   db::Pool::FailureWording on_failure) {
    // As AdjustQuantity words a failure, then as the caller does.
    auto wording = [on_failure = std::move(on_failure)](const Error& e) {
        Error cause =
            e.Is(db::kForeignKeyViolation) ? Error::Wrap("failed to create inventory record", e) : e;
        return on_failure ? on_failure(cause) : cause;
    };
    return db_.AtCommit(
        {SaleTakeSql(),
         {P(product_id), P(outlet_id), P(delta), P(json::Now()), P(origin.order_id),
          P(origin.organization_id), P(origin.user_id), P(entities::order_event_type::kInventoryOversold),
          P(entities::webhook_event_type::kLowStock), P(Uuid::NewV4())},
         db::Kind::Write},
        std::move(wording));
}

Status InventoryRepository::BulkCreate(std::vector<Inventory>& rows) {
    if (rows.size() <= 100) return db::InsertBatch(db_, rows, 100);
    return db_.Transaction([&] { return db::InsertBatch(db_, rows, 100); });
}

Status InventoryRepository::BulkAdjustQuantity(const std::map<Uuid, int64_t>& deltas, const Uuid& outlet_id) {
    // The map's order is the lock order, so two bulk adjustments cannot deadlock each other.
    return db_.Transaction([&]() -> Status {
        for (const auto& [product_id, delta] : deltas) {
            auto row = Upsert(product_id, outlet_id, delta, true);
            if (!row) {
                if (row.error().Is(db::kForeignKeyViolation))
                    return std::unexpected(Error::Wrapf(
                        *row.error().Cause(), "failed to create inventory record for product {}: {}",
                        product_id.String(), row.error().Cause()->Message()));
                return std::unexpected(row.error());
            }
        }
        return {};
    });
}

Result<double> InventoryRepository::GetTotalValueByOutlet(const Uuid& outlet_id) {
    // An outlet without stock rows is worth 0.
    auto r = db_.ExecRead(
        "SELECT COALESCE(SUM(inventory.quantity * products.cost), 0) FROM inventory "
        "JOIN products ON inventory.product_id = products.id WHERE inventory.outlet_id = $1",
        {P(outlet_id)});
    if (!r) return std::unexpected(r.error());
    return (*r)[0].Double(0);
}

}  // namespace pos::repository
