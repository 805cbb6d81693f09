/*
 * Creates, lists, reads, updates and deletes an organization's products, together with the
 * variants and stock rows a new product brings along. The organization comes from the caller's
 * context, and a product of another one gets the same "product not found" as a missing one. Create
 * and update do their checks and writes inside one transaction and end by reading the product back
 * with its category. The first check that fails ends the work, and its error is passed up.
 */
#include "processor/product_processor.hpp"

#include "processor/product_variant_processor.hpp"
#include "transformer/product_transformer.hpp"

namespace pos::processor {

namespace {
std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}
}  // namespace

// Fetches the product, then compares its organization with the caller's. A row lock lasts only as
// long as its transaction, so pass `lock` as true only inside one, as UpdateProduct does.
Result<entities::Product> ProductProcessorImpl::Load(const Ctx& ctx, const Uuid& id, bool lock) {
    auto product = lock ? products_.GetByIDForUpdate(id) : products_.GetByID(id);
    if (!product) return Wrap("product not found", product.error());
    if (product->organization_id != ctx.caller.OrganizationID)
        return Wrap("product not found", errors::RecordNotFound());
    return product;
}

// The lookup goes by id alone, so the organization is compared afterwards; without that, a product
// could be filed under another organization's category.
Status ProductProcessorImpl::CheckCategory(const Uuid& organization_id, const Uuid& category_id) {
    auto category = categories_.GetByID(category_id);
    if (!category) return Wrap("invalid category", category.error());
    if (category->organization_id != organization_id)
        return Wrap("invalid category", errors::RecordNotFound());
    return {};
}

// `exclude` is the product being updated, whose own row must not count as a clash; a create passes
// nullopt. A failed lookup is reported apart from a taken SKU.
Status ProductProcessorImpl::CheckSKUFree(const Uuid& organization_id, const std::string& sku,
                                          const std::optional<Uuid>& exclude) {
    auto exists = products_.ExistsBySKU(organization_id, sku, exclude);
    if (!exists) return Wrap("failed to check SKU uniqueness", exists.error());
    if (*exists) return Fail(fmt::format("product with SKU '{}' already exists for this organization", sku));
    return {};
}

Status ProductProcessorImpl::CheckNameFree(const Uuid& organization_id, const std::string& name,
                                           const std::optional<Uuid>& exclude) {
    auto exists = products_.ExistsByName(organization_id, name, exclude);
    if (!exists) return Wrap("failed to check product name uniqueness", exists.error());
    if (*exists)
        return Fail(fmt::format("product with name '{}' already exists for this organization", name));
    return {};
}

// Builds one row per outlet and writes them in a single bulk call. The stock is repeated, not
// divided: 3 outlets with an initial stock of 5 get 3 rows of quantity 5.
Status ProductProcessorImpl::CreateInventoryForAllOutlets(const Uuid& product_id, const Uuid& organization_id,
                                                          int64_t initial_stock, int64_t reorder_level) {
    auto outlets = outlets_.GetByOrganizationID(organization_id);
    if (!outlets) return Wrap("failed to get outlets for organization", outlets.error());
    // Having no outlets is an error, not a no-op: in CreateProduct it undoes the product and its
    // variants too.
    if (outlets->empty()) return Fail("no outlets found for organization");
    std::vector<entities::Inventory> rows;
    rows.reserve(outlets->size());
    for (const auto& outlet : *outlets) {
        entities::Inventory row;
        row.outlet_id = outlet.id;
        row.product_id = product_id;
        row.quantity = initial_stock;
        row.reorder_level = reorder_level;
        rows.push_back(std::move(row));
    }
    if (auto ok = inventory_.BulkCreate(rows); !ok)
        return Wrap("failed to bulk create inventory records", ok.error());
    return {};
}

// Only the reorder_level column is written, so a stock adjustment committed meanwhile stays.
Status ProductProcessorImpl::SpreadReorderLevel(const Uuid& product_id, int64_t reorder_level) {
    // The rows are read only for their ids. A product without stock rows skips the loop and
    // succeeds.
    auto rows = inventory_.GetByProduct(product_id);
    if (!rows) return Wrap("failed to get inventory records for product", rows.error());
    for (const auto& row : *rows) {
        if (auto ok = inventory_.UpdateReorderLevel(row.id, reorder_level); !ok)
            return Wrap("failed to update inventory reorder level", ok.error());
    }
    return {};
}

// One transaction: a failure at any step leaves nothing behind, so the request can be retried.
Result<entities::Product> ProductProcessorImpl::CreateProduct(const Ctx& ctx,
                                                              const contract::CreateProductRequest& req) {
    const Uuid& organization_id = ctx.caller.OrganizationID;
    // The transaction hands back only a Status, so the product leaves the lambda through this
    // variable.
    entities::Product out;
    auto done = db_.Transaction([&]() -> Status {
        if (auto ok = CheckCategory(organization_id, req.category_id); !ok) return ok;
        // An absent or empty SKU is not checked, so products without one do not clash here.
        if (req.sku && !req.sku->empty()) {
            if (auto ok = CheckSKUFree(organization_id, *req.sku, std::nullopt); !ok) return ok;
        }
        if (auto ok = CheckNameFree(organization_id, req.name, std::nullopt); !ok) return ok;

        auto product = transformer::NewProduct(req, organization_id);
        if (auto ok = products_.Create(product); !ok) return Wrap("failed to create product", ok.error());

        for (const auto& v : req.variants) {
            // Variants stored earlier in this loop count as well, so a repeat within the request
            // is caught: of two named "Large", the second fails and the whole create is rolled
            // back.
            auto exists = variants_.ExistsByName(product.id, v.name, std::nullopt);
            if (!exists) return Wrap("failed to check variant name uniqueness", exists.error());
            if (*exists)
                return Fail(fmt::format("variant with name '{}' already exists for this product", v.name));
            if (auto ok = CheckVariantPrice(product.price, v.price_modifier); !ok) return ok;
            auto variant = transformer::NewProductVariant(v, product.id);
            if (auto ok = variants_.Create(variant); !ok)
                return Wrap("failed to create product variant", ok.error());
        }

        // Without this flag no stock rows are written; with it, a missing initial stock or reorder
        // level counts as 0.
        if (req.create_inventory) {
            if (auto ok =
                    CreateInventoryForAllOutlets(product.id, organization_id, req.initial_stock.value_or(0),
                                                 req.reorder_level.value_or(0));
                !ok)
                return Wrap("failed to create inventory records", ok.error());
        }

        // Still inside the transaction, so a failed read undoes the create as well.
        auto created = products_.GetWithCategory(product.id);
        if (!created) return Wrap("failed to retrieve created product", created.error());
        out = std::move(*created);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

// The caller's organization is always a filter; the others are added only when set. An empty text
// field means unset, while is_active is optional, so an explicit false still filters.
Result<contract::ListProductsResponse> ProductProcessorImpl::ListProducts(
    const Ctx& ctx, const contract::ListProductsRequest& req) {
    db::Filters filters{{"organization_id", db::P(ctx.caller.OrganizationID)}};
    // Naming another organization narrows to nothing: both conditions must hold.
    if (req.organization_id && *req.organization_id != ctx.caller.OrganizationID)
        filters.emplace_back("organization_id", db::P(*req.organization_id));
    if (req.category_id) filters.emplace_back("category_id", db::P(*req.category_id));
    if (!req.business_type.empty()) filters.emplace_back("business_type", db::P(req.business_type));
    if (req.is_active) filters.emplace_back("is_active", db::P(*req.is_active));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));
    if (req.min_price) filters.emplace_back("price_min", db::P(*req.min_price));
    if (req.max_price) filters.emplace_back("price_max", db::P(*req.max_price));
    auto page = products_.List(filters, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Wrap("failed to list products", page.error());
    contract::ListProductsResponse out;
    out.products = std::move(page->rows);
    out.total_count = page->total;
    out.page = req.page;
    out.limit = req.limit;
    // Integer division that rounds up: 41 products at 20 a page give (41 + 19) / 20 = 3 pages, and
    // 0 products give 19 / 20 = 0. The limit is the divisor, so it must be above zero.
    out.total_pages = (page->total + req.limit - 1) / req.limit;
    return out;
}

// Reads through GetWithCategory instead of Load, and so makes the organization check itself.
Result<entities::Product> ProductProcessorImpl::GetProductByID(const Ctx& ctx, const Uuid& id) {
    auto product = products_.GetWithCategory(id);
    if (!product) return Wrap("product not found", product.error());
    if (product->organization_id != ctx.caller.OrganizationID)
        return Wrap("product not found", errors::RecordNotFound());
    return product;
}

// One transaction, the product locked from the read to the write: concurrent updates of other
// fields are not lost, and the product changes and the reorder levels apply together or not at all.
Result<entities::Product> ProductProcessorImpl::UpdateProduct(const Ctx& ctx, const Uuid& id,
                                                              const contract::UpdateProductRequest& req) {
    entities::Product out;
    auto done = db_.Transaction([&]() -> Status {
        auto product = Load(ctx, id, true);
        if (!product) return std::unexpected(product.error());
        if (req.category_id) {
            if (auto ok = CheckCategory(product->organization_id, *req.category_id); !ok) return ok;
        }
        // Only a changed SKU is looked up, and a product without one compares as empty. With "A1"
        // stored, a request for "A1" makes no query, while "B2" is checked against the other
        // products.
        if (req.sku && !req.sku->empty() && *req.sku != product->sku.value_or("")) {
            if (auto ok = CheckSKUFree(product->organization_id, *req.sku, product->id); !ok) return ok;
        }
        if (req.name && *req.name != product->name) {
            if (auto ok = CheckNameFree(product->organization_id, *req.name, product->id); !ok) return ok;
        }
        // Must come before the price check, which needs the new price in `product`. With a variant
        // at -3.00, lowering 5.00 to 2.00 is refused, since 2.00 - 3.00 is below zero.
        transformer::ApplyUpdate(*product, req);
        if (req.price) {
            // A lower price must still leave every variant's price at 0 or above.
            auto variants = variants_.GetByProductID(product->id);
            if (!variants) return Wrap("failed to get product variants", variants.error());
            for (const auto& v : *variants)
                if (auto ok = CheckVariantPrice(product->price, v.price_modifier); !ok) return ok;
        }
        if (auto ok = products_.Update(*product); !ok) return Wrap("failed to update product", ok.error());
        if (req.reorder_level) {
            if (auto ok = SpreadReorderLevel(product->id, *req.reorder_level); !ok)
                return Wrap("failed to update reorder levels", ok.error());
        }
        // Read after the write, so the answer carries the category now set, not the one the
        // product had before.
        auto updated = products_.GetWithCategory(product->id);
        if (!updated) return Wrap("failed to retrieve updated product", updated.error());
        out = std::move(*updated);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

// Refuses while stock rows or order items still refer to the product. Load comes first, so another
// organization's product fails as not found before its references are looked up.
Status ProductProcessorImpl::DeleteProduct(const Ctx& ctx, const Uuid& id) {
    auto product = Load(ctx, id);
    if (!product) return std::unexpected(product.error());
    auto references = products_.GetReferences(id);
    if (!references) return Wrap("failed to check product relations", references.error());
    if (references->inventory)
        return Fail("cannot delete product: it has inventory records associated with it");
    if (references->order_items) return Fail("cannot delete product: it has order items associated with it");
    if (auto ok = products_.Delete(id); !ok) return Wrap("failed to delete product", ok.error());
    return {};
}

}  // namespace pos::processor
