#include "processor/product_processor.hpp"

#include "processor/product_variant_processor.hpp"
#include "repository/tenant_tables.hpp"
#include "transformer/product_transformer.hpp"

namespace pos::processor {

using db::P;
using entities::Product;
using entities::ProductVariant;
using Products = repository::Scoped<Product>;

namespace {

std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}

}  // namespace

Status ProductProcessor::CheckCategory(const Ctx& ctx, const Uuid& category_id) {
    if (auto category = repository::Scoped<entities::Category>(db_, ctx).Get(category_id); !category)
        return Wrap("invalid category", category.error());
    return {};
}

Status ProductProcessor::CheckFree(const Ctx& ctx, std::string_view column, const std::string& value,
                                   const std::optional<Uuid>& exclude) {
    const bool sku = column == "sku";
    Products products(db_, ctx);
    auto w = products.Where().Eq(sku ? "products.sku" : "products.name", P(value));
    if (exclude) w.Cond("products.id != ?", {P(*exclude)});
    auto exists = products.Exists(w);
    if (!exists)
        return Wrap(sku ? "failed to check SKU uniqueness" : "failed to check product name uniqueness",
                    exists.error());
    if (!*exists) return {};
    if (sku)
        return Fail(
            errors::Conflict(fmt::format("product with SKU '{}' already exists for this organization", value),
                             "product_sku_taken"));
    return Fail(
        errors::Conflict(fmt::format("product with name '{}' already exists for this organization", value),
                         "product_name_taken"));
}

Status ProductProcessor::CreateInventoryForAllOutlets(const Ctx& ctx, const Uuid& product_id,
                                                      int64_t initial_stock, int64_t reorder_level) {
    repository::Scoped<entities::Outlet> outlets(db_, ctx);
    auto found = outlets.Find(outlets.Where());
    if (!found) return Wrap("failed to get outlets for organization", found.error());
    if (found->empty()) return Fail(errors::Refused("no outlets found for organization", "no_outlets"));
    std::vector<entities::Inventory> rows;
    rows.reserve(found->size());
    for (const auto& outlet : *found) {
        entities::Inventory row;
        row.outlet_id = outlet.id;
        row.product_id = product_id;
        row.quantity = initial_stock;
        row.reorder_level = reorder_level;
        rows.push_back(std::move(row));
    }
    if (auto ok = stock_.BulkCreate(rows); !ok)
        return Wrap("failed to bulk create inventory records", ok.error());
    return {};
}

// One transaction: a failure at any step leaves nothing behind, so the request can be retried.
Result<Product> ProductProcessor::CreateProduct(const Ctx& ctx, const contract::CreateProductRequest& req) {
    Products products(db_, ctx);
    Product out;
    auto done = db_.Transaction([&]() -> Status {
        if (auto ok = CheckCategory(ctx, req.category_id); !ok) return ok;
        if (req.sku && !req.sku->empty())
            if (auto ok = CheckFree(ctx, "sku", *req.sku, std::nullopt); !ok) return ok;
        if (auto ok = CheckFree(ctx, "name", req.name, std::nullopt); !ok) return ok;

        auto product = transformer::NewProduct(req, products.OrganizationID());
        if (auto ok = products.Insert(product); !ok) return Wrap("failed to create product", ok.error());

        // The product was made just now: its variants need no parent check.
        for (const auto& v : req.variants) {
            auto taken = db::Count<ProductVariant>(
                db_, db::Where().Eq("product_id", P(product.id)).Eq("name", P(v.name)));
            if (!taken) return Wrap("failed to check variant name uniqueness", taken.error());
            if (*taken > 0)
                return Fail(errors::Conflict(
                    fmt::format("variant with name '{}' already exists for this product", v.name),
                    "variant_name_taken"));
            if (auto ok = CheckVariantPrice(product.price, v.price_modifier); !ok) return ok;
            auto variant = transformer::NewProductVariant(v, product.id);
            if (auto ok = db::Insert(db_, variant); !ok)
                return Wrap("failed to create product variant", ok.error());
        }

        if (req.create_inventory)
            if (auto ok = CreateInventoryForAllOutlets(ctx, product.id, req.initial_stock.value_or(0),
                                                       req.reorder_level.value_or(0));
                !ok)
                return Wrap("failed to create inventory records", ok.error());

        auto created = products_.GetWithCategory(products.ByID(product.id));
        if (!created) return Wrap("failed to retrieve created product", created.error());
        out = std::move(*created);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Result<contract::ListProductsResponse> ProductProcessor::ListProducts(
    const Ctx& ctx, const contract::ListProductsRequest& req) {
    Products products(db_, ctx);
    auto w = products.Where();
    // Naming another organization narrows to nothing: both conditions must hold.
    if (req.organization_id && *req.organization_id != products.OrganizationID())
        w.Eq("products.organization_id", P(*req.organization_id));
    if (req.category_id) w.Eq("products.category_id", P(*req.category_id));
    if (!req.business_type.empty()) w.Eq("products.business_type", P(req.business_type));
    if (req.is_active) w.Eq("products.is_active", P(*req.is_active));
    // Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
    if (!req.search.empty()) {
        std::string pattern = db::Contains(req.search);
        w.Cond("products.name ILIKE ? OR products.description ILIKE ? OR products.sku ILIKE ?",
               {P(pattern), P(pattern), P(pattern)});
    }
    if (req.min_price) w.Cond("products.price >= ?", {P(*req.min_price)});
    if (req.max_price) w.Cond("products.price <= ?", {P(*req.max_price)});
    auto page = products_.List(w, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Wrap("failed to list products", page.error());
    return contract::ListProductsResponse{std::move(page->rows), page->total, req.page, req.limit};
}

Result<Product> ProductProcessor::GetProductByID(const Ctx& ctx, const Uuid& id) {
    auto product = products_.GetWithCategory(Products(db_, ctx).ByID(id));
    if (!product) return Wrap("product not found", product.error());
    return product;
}

// One transaction, the product locked from the read to the write: concurrent updates of other
// fields are not lost, and the product changes and the reorder levels apply together or not at all.
Result<Product> ProductProcessor::UpdateProduct(const Ctx& ctx, const Uuid& id,
                                                const contract::UpdateProductRequest& req) {
    Products products(db_, ctx);
    Product out;
    auto done = db_.Transaction([&]() -> Status {
        auto product = products.GetForUpdate(id);
        if (!product) return Wrap("product not found", product.error());
        if (req.category_id)
            if (auto ok = CheckCategory(ctx, *req.category_id); !ok) return ok;
        if (req.sku && !req.sku->empty() && *req.sku != product->sku.value_or(""))
            if (auto ok = CheckFree(ctx, "sku", *req.sku, product->id); !ok) return ok;
        if (req.name && *req.name != product->name)
            if (auto ok = CheckFree(ctx, "name", *req.name, product->id); !ok) return ok;
        transformer::ApplyUpdate(*product, req);
        if (req.price) {
            // A lower price must still leave every variant's price at 0 or above.
            auto variants = db::Find<ProductVariant>(db_, db::Where().Eq("product_id", P(product->id)));
            if (!variants) return Wrap("failed to get product variants", variants.error());
            for (const auto& v : *variants)
                if (auto ok = CheckVariantPrice(product->price, v.price_modifier); !ok) return ok;
        }
        if (auto ok = products.Save(*product); !ok) return Wrap("failed to update product", ok.error());
        // Only the reorder_level column is written, so a stock adjustment committed meanwhile stays.
        if (req.reorder_level)
            if (auto ok =
                    db::UpdateColumns<entities::Inventory>(db_, db::Where().Eq("product_id", P(product->id)),
                                                           {{"reorder_level", P(*req.reorder_level)}});
                !ok)
                return Wrap("failed to update reorder levels", ok.error());
        auto updated = products_.GetWithCategory(products.ByID(product->id));
        if (!updated) return Wrap("failed to retrieve updated product", updated.error());
        out = std::move(*updated);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Status ProductProcessor::DeleteProduct(const Ctx& ctx, const Uuid& id) {
    Products products(db_, ctx);
    if (auto product = products.Get(id); !product) return Wrap("product not found", product.error());
    auto references = products_.GetReferences(id);
    if (!references) return Wrap("failed to check product relations", references.error());
    if (references->inventory)
        return Fail(errors::Refused("cannot delete product: it has inventory records associated with it",
                                    "product_has_stock"));
    if (references->order_items)
        return Fail(errors::Refused("cannot delete product: it has order items associated with it",
                                    "product_has_order_lines"));
    if (auto ok = products.Delete(id); !ok) return Wrap("failed to delete product", ok.error());
    return {};
}

}  // namespace pos::processor
