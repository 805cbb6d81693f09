#include "repository/product_repository.hpp"

#include "repository/catalog_relations.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Category;
using entities::Product;
using entities::ProductVariant;

namespace {

// The products `products_select` (a NumberedSelect) yields, in its order, each with its category
// and its variants: one row per variant, or one with no variant columns. Variants come in storage
// order, as a read of their table alone gives them.
std::string WithCategoryAndVariants(const std::string& products_select) {
    return "SELECT " + db::SelectList<Product>() + ", " + db::SelectList<Category>() + ", " +
           db::SelectList<ProductVariant>() + " FROM (" + products_select +
           ") AS products LEFT JOIN categories ON categories.id = products.category_id"
           " LEFT JOIN product_variants ON product_variants.product_id = products.id ORDER BY products." +
           std::string(kSelectOrder) + ", product_variants.ctid";
}

Result<std::vector<Product>> ReadWithCategoryAndVariants(const Result<db::Rows>& found) {
    if (!found) return std::unexpected(found.error());
    constexpr int kCategory = ColumnCount<Product>();
    constexpr int kVariant = kCategory + ColumnCount<Category>();
    std::vector<Product> out;
    for (int i = 0; i < found->Size(); ++i) {
        auto row = (*found)[i];
        // A product's rows are adjacent: the statement orders by product first.
        if (out.empty() || out.back().id != row.GetUuid(0)) {
            auto product = db::Table<Product>::FromRow(row, 0);
            if (!product) return std::unexpected(product.error());
            auto category = ReadJoined<Category>(row, kCategory);
            if (!category) return std::unexpected(category.error());
            product->category = std::move(*category);
            out.push_back(std::move(*product));
        }
        if (row.IsNull(kVariant)) continue;
        auto variant = db::Table<ProductVariant>::FromRow(row, kVariant);
        if (!variant) return std::unexpected(variant.error());
        out.back().variants.push_back(std::move(*variant));
    }
    return out;
}

}  // namespace

Result<Product> ProductRepository::GetByID(const Uuid& id) {
    return db::First<Product>(db_, Where().Eq("id", P(id)));
}

Result<Product> ProductRepository::GetWithCategory(const ScopedWhere& scoped) {
    const Where& w = scoped.Where();
    auto products = ReadWithCategoryAndVariants(
        db_.ExecRead(WithCategoryAndVariants(NumberedSelect<Product>(w, "LIMIT 1")), w.Values()));
    if (!products) return std::unexpected(products.error());
    if (products->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(products->front());
}

Result<ProductReferences> ProductRepository::GetReferences(const Uuid& id) {
    auto r = db_.ExecRead(
        "SELECT EXISTS (SELECT 1 FROM inventory WHERE product_id = $1), "
        "EXISTS (SELECT 1 FROM order_items WHERE product_id = $1)",
        {P(id)});
    if (!r) return std::unexpected(r.error());
    return ProductReferences{(*r)[0].Bool(0), (*r)[0].Bool(1)};
}

// The count and the page with its relations, in one pipeline: one round trip, whatever the page holds.
Result<db::PageResult<Product>> ProductRepository::List(const ScopedWhere& scoped, int64_t limit,
                                                        int64_t offset) {
    const Where& w = scoped.Where();
    int n = static_cast<int>(w.Values().size());
    db::Params page_params = w.Values();
    page_params.push_back(P(limit));
    page_params.push_back(P(offset));
    auto page_select = NumberedSelect<Product>(w, fmt::format("LIMIT ${} OFFSET ${}", n + 1, n + 2));
    auto found =
        db_.ExecAll({{db::CountSql<Product>(w), w.Values(), db::Kind::Read},
                     {WithCategoryAndVariants(page_select), std::move(page_params), db::Kind::Read}});
    if (!found[0]) return std::unexpected(found[0].error());
    int64_t total = (*found[0])[0].Int(0);
    auto products = ReadWithCategoryAndVariants(found[1]);
    if (!products) return std::unexpected(products.error());
    return db::PageResult<Product>{std::move(*products), total};
}

}  // namespace pos::repository
