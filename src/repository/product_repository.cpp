/*
 * Reads and writes products, and answers questions about them such as whether a SKU is taken or
 * stock still refers to one. Plain reads go through the shared db helpers and return the product
 * row alone. GetWithCategory and List instead join category and variants in one statement, whose
 * flat rows ReadWithCategoryAndVariants folds back into products. List and Count build their
 * conditions with the same filter function, so their totals follow the same rules.
 */
#include "repository/product_repository.hpp"

#include "repository/catalog_relations.hpp"
#include "repository/category_repository.hpp"
#include "repository/product_variant_repository.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Category;
using entities::Product;
using entities::ProductVariant;

namespace {

// Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
Where ProductFilters(const db::Filters& filters) {
    // Both price bounds are inclusive, and giving both makes a range. Any key not handled by name
    // becomes a products column compared for equality, so callers must pass only real column
    // names.
    Where w;
    for (const auto& [key, value] : filters) {
        if (key == "search") {
            std::string pattern = db::Contains(value.text.value_or(""));
            w.Cond("products.name ILIKE ? OR products.description ILIKE ? OR products.sku ILIKE ?",
                   {P(pattern), P(pattern), P(pattern)});
        } else if (key == "price_min") {
            w.Cond("products.price >= ?", {value});
        } else if (key == "price_max") {
            w.Cond("products.price <= ?", {value});
        } else {
            w.Eq("products." + key, value);
        }
    }
    return w;
}

// The products `products_select` (a NumberedSelect) yields, in its order, each with its category
// and its variants: one row per variant, or one with no variant columns. Variants come in storage
// order, as a read of their table alone gives them.
std::string WithCategoryAndVariants(const std::string& products_select) {
    // The product select sits in a subquery so that its LIMIT counts products and not joined rows:
    // a page of two products, one with three variants and one with none, comes back as four rows.
    // The subquery is aliased products so the column list still resolves. Left joins keep products
    // that have no category or no variants. The outer ORDER BY is needed because a join does not
    // preserve the subquery's order.
    return "SELECT " + db::SelectList<Product>() + ", " + db::SelectList<Category>() + ", " +
           db::SelectList<ProductVariant>() + " FROM (" + products_select +
           ") AS products LEFT JOIN categories ON categories.id = products.category_id"
           " LEFT JOIN product_variants ON product_variants.product_id = products.id ORDER BY products." +
           std::string(kSelectOrder) + ", product_variants.ctid";
}

Result<std::vector<Product>> ReadWithCategoryAndVariants(const Result<db::Rows>& found) {
    if (!found) return std::unexpected(found.error());
    // Offsets into the joined row, which follow the order of the select list: product columns,
    // then category, then variant. Reordering the list in WithCategoryAndVariants means changing
    // these too.
    constexpr int kCategory = ColumnCount<Product>();
    constexpr int kVariant = kCategory + ColumnCount<Category>();
    std::vector<Product> out;
    for (int i = 0; i < found->Size(); ++i) {
        auto row = (*found)[i];
        // A product's rows are adjacent: the statement orders by product first.
        if (out.empty() || out.back().id != row.GetUuid(0)) {
            auto product = db::Table<Product>::FromRow(row, 0);
            if (!product) return std::unexpected(product.error());
            // Read only on a product's first row, since the join repeats the same category on its
            // other rows.
            auto category = ReadJoined<Category>(row, kCategory);
            if (!category) return std::unexpected(category.error());
            product->category = std::move(*category);
            out.push_back(std::move(*product));
        }
        // A null in the first variant column marks the single row of a product without variants;
        // the product itself has already been added, and its variant list stays empty.
        if (row.IsNull(kVariant)) continue;
        auto variant = db::Table<ProductVariant>::FromRow(row, kVariant);
        if (!variant) return std::unexpected(variant.error());
        // The last product is the owner of this row, as the check above has just added it or found
        // its id equal.
        out.back().variants.push_back(std::move(*variant));
    }
    return out;
}

}  // namespace

Result<bool> ProductRepositoryImpl::Exists(Where w, const std::optional<Uuid>& exclude_id) {
    // Lets an existing product keep its own SKU or name when it is edited. The conditions are
    // taken by value, so this addition does not reach the caller's copy.
    if (exclude_id) w.Cond("id != ?", {P(*exclude_id)});
    auto n = db::Count<Product>(db_, w);
    if (!n) return std::unexpected(n.error());
    return *n > 0;
}

Status ProductRepositoryImpl::Create(Product& product) { return db::Insert(db_, product); }

Result<Product> ProductRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<Product>(db_, Where().Eq("id", P(id)));
}

Result<Product> ProductRepositoryImpl::GetByIDForUpdate(const Uuid& id) {
    return LockedByID<Product>(db_, id);
}

Result<Product> ProductRepositoryImpl::GetWithCategory(const Uuid& id) {
    Where w;
    w.Eq("products.id", P(id));
    // NumberedSelect writes the placeholders and w.Values() supplies what they stand for, so both
    // must come from the same Where. One product may span several rows here, but they fold into a
    // single entry.
    auto products = ReadWithCategoryAndVariants(
        db_.ExecRead(WithCategoryAndVariants(NumberedSelect<Product>(w)), w.Values()));
    if (!products) return std::unexpected(products.error());
    if (products->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(products->front());
}

Result<processor::ProductReferences> ProductRepositoryImpl::GetReferences(const Uuid& id) {
    // Both subqueries use $1, so the id is bound once. EXISTS needs only one matching row, and the
    // outer SELECT has no FROM, so there is always one row with two booleans, read by position
    // below.
    auto r = db_.ExecRead(
        "SELECT EXISTS (SELECT 1 FROM inventory WHERE product_id = $1), "
        "EXISTS (SELECT 1 FROM order_items WHERE product_id = $1)",
        {P(id)});
    if (!r) return std::unexpected(r.error());
    return processor::ProductReferences{(*r)[0].Bool(0), (*r)[0].Bool(1)};
}

Result<std::vector<Product>> ProductRepositoryImpl::GetByOrganization(const Uuid& organization_id) {
    return db::Find<Product>(db_, Where().Eq("organization_id", P(organization_id)));
}

Result<std::vector<Product>> ProductRepositoryImpl::GetByCategory(const Uuid& category_id) {
    return db::Find<Product>(db_, Where().Eq("category_id", P(category_id)));
}

Result<std::vector<Product>> ProductRepositoryImpl::GetByBusinessType(const std::string& business_type) {
    return db::Find<Product>(db_, Where().Eq("business_type", P(business_type)));
}

Result<std::vector<Product>> ProductRepositoryImpl::GetActiveByCategoryID(const Uuid& category_id) {
    // Active products only, whereas GetByCategory returns inactive ones as well. Neither checks
    // the organization, so the category must already be known to belong to the caller's.
    return db::Find<Product>(db_, Where().Eq("category_id", P(category_id)).Eq("is_active", P(true)));
}

Status ProductRepositoryImpl::Update(Product& product) { return db::Save(db_, product); }

Status ProductRepositoryImpl::Delete(const Uuid& id) {
    return db::Delete<Product>(db_, Where().Eq("id", P(id)));
}

// The count and the page with its relations, in one pipeline: one round trip, whatever the page holds.
Result<processor::ListResult<Product>> ProductRepositoryImpl::List(const db::Filters& filters, int64_t limit,
                                                                   int64_t offset) {
    Where w = ProductFilters(filters);
    // Limit and offset are numbered after the filter values. A search alone binds three, so n is 3
    // and the page ends with LIMIT $4 OFFSET $5. The order of the two push_back calls must match
    // those numbers.
    int n = static_cast<int>(w.Values().size());
    db::Params page_params = w.Values();
    page_params.push_back(P(limit));
    page_params.push_back(P(offset));
    auto page_select = NumberedSelect<Product>(w, fmt::format("LIMIT ${} OFFSET ${}", n + 1, n + 2));
    // The count gets only the filter values, because PostgreSQL refuses a statement bound with
    // more parameters than it uses. It ignores the page limits, so an offset past the end gives an
    // empty list with the full total.
    auto found =
        db_.ExecAll({{db::CountSql<Product>(w), w.Values(), db::Kind::Read},
                     {WithCategoryAndVariants(page_select), std::move(page_params), db::Kind::Read}});
    if (!found[0]) return std::unexpected(found[0].error());
    int64_t total = (*found[0])[0].Int(0);
    auto products = ReadWithCategoryAndVariants(found[1]);
    if (!products) return std::unexpected(products.error());
    return processor::ListResult<Product>{std::move(*products), total};
}

Result<int64_t> ProductRepositoryImpl::Count(const db::Filters& filters) {
    return db::Count<Product>(db_, ProductFilters(filters));
}

Result<Product> ProductRepositoryImpl::GetBySKU(const Uuid& organization_id, const std::string& sku) {
    return db::First<Product>(db_, Where().Eq("organization_id", P(organization_id)).Eq("sku", P(sku)));
}

Result<bool> ProductRepositoryImpl::ExistsBySKU(const Uuid& organization_id, const std::string& sku,
                                                const std::optional<Uuid>& exclude_id) {
    return Exists(Where().Eq("organization_id", P(organization_id)).Eq("sku", P(sku)), exclude_id);
}

Result<Product> ProductRepositoryImpl::GetByName(const Uuid& organization_id, const std::string& name) {
    return db::First<Product>(db_, Where().Eq("organization_id", P(organization_id)).Eq("name", P(name)));
}

Result<bool> ProductRepositoryImpl::ExistsByName(const Uuid& organization_id, const std::string& name,
                                                 const std::optional<Uuid>& exclude_id) {
    return Exists(Where().Eq("organization_id", P(organization_id)).Eq("name", P(name)), exclude_id);
}

Status ProductRepositoryImpl::UpdateActiveStatus(const Uuid& id, bool active) {
    // Writes the named column instead of saving a whole record, so the caller need not load the
    // product first and its other details are not overwritten.
    return db::UpdateColumns<Product>(db_, Where().Eq("id", P(id)), {{"is_active", P(active)}});
}

Result<std::vector<Product>> ProductRepositoryImpl::GetLowCostProducts(const Uuid& organization_id,
                                                                       double max_cost) {
    // The limit is inclusive: with max_cost 5, a product costing exactly 5 is returned. A product
    // whose cost is null is left out, since SQL comparisons with null are not true.
    return db::Find<Product>(db_, Where()
                                      .Eq("organization_id", P(organization_id))
                                      .Cond("cost <= ?", {P(max_cost)})
                                      .Eq("is_active", P(true)));
}

}  // namespace pos::repository
