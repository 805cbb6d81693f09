#include "processor/product_processor.hpp"

#include "mappers/product_mapper.hpp"

namespace pos::processor {

namespace {
std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}
}  // namespace

Result<entities::Product> ProductProcessorImpl::Load(const Uuid& organization_id, const Uuid& id) {
    auto product = products_.GetByID(id);
    if (!product) return Wrap("product not found", product.error());
    if (product->organization_id != organization_id) return Wrap("product not found", errors::RecordNotFound());
    return product;
}

Status ProductProcessorImpl::CheckCategory(const Uuid& organization_id, const Uuid& category_id) {
    auto category = categories_.GetByID(category_id);
    if (!category) return Wrap("invalid category", category.error());
    if (category->organization_id != organization_id) return Wrap("invalid category", errors::RecordNotFound());
    return {};
}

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
    if (*exists) return Fail(fmt::format("product with name '{}' already exists for this organization", name));
    return {};
}

Status ProductProcessorImpl::createInventoryForAllOutlets(const Uuid& product_id, const Uuid& organization_id,
                                                          int64_t initial_stock, int64_t reorder_level) {
    auto outlets = outlets_.GetByOrganizationID(organization_id);
    if (!outlets) return Wrap("failed to get outlets for organization", outlets.error());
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
    if (auto ok = inventory_.BulkCreate(rows); !ok) return Wrap("failed to bulk create inventory records", ok.error());
    return {};
}

// Only the reorder_level column is written, so a stock adjustment committed meanwhile stays.
Status ProductProcessorImpl::SpreadReorderLevel(const Uuid& product_id, int64_t reorder_level) {
    auto rows = inventory_.GetByProduct(product_id);
    if (!rows) return Wrap("failed to get inventory records for product", rows.error());
    for (const auto& row : *rows) {
        if (auto ok = inventory_.UpdateReorderLevel(row.id, reorder_level); !ok)
            return Wrap("failed to update inventory reorder level", ok.error());
    }
    return {};
}

// One transaction: a failure at any step leaves nothing behind, so the request can be retried.
Result<models::ProductResponse> ProductProcessorImpl::CreateProduct(const models::CreateProductRequest& req) {
    models::ProductResponse out;
    auto done = db_.Transaction([&](db::Executor&) -> Status {
        if (auto ok = CheckCategory(req.organization_id, req.category_id); !ok) return ok;
        if (req.sku && !req.sku->empty()) {
            if (auto ok = CheckSKUFree(req.organization_id, *req.sku, std::nullopt); !ok) return ok;
        }
        if (auto ok = CheckNameFree(req.organization_id, req.name, std::nullopt); !ok) return ok;

        entities::Product product;
        product.organization_id = req.organization_id;
        product.category_id = req.category_id;
        product.sku = req.sku;
        product.name = req.name;
        product.description = req.description;
        product.price = req.price;
        product.cost = req.cost > 0 ? req.cost : 0;
        product.business_type = req.business_type.empty() ? "restaurant" : req.business_type;
        product.metadata = req.metadata.is_object() ? req.metadata : Json::object();
        product.is_active = true;
        if (auto ok = products_.Create(product); !ok) return Wrap("failed to create product", ok.error());

        for (const auto& v : req.variants) {
            auto exists = variants_.ExistsByName(product.id, v.name, std::nullopt);
            if (!exists) return Wrap("failed to check variant name uniqueness", exists.error());
            if (*exists) return Fail(fmt::format("variant with name '{}' already exists for this product", v.name));
            entities::ProductVariant variant;
            variant.product_id = product.id;
            variant.name = v.name;
            variant.price_modifier = v.price_modifier;
            variant.cost = v.cost;
            variant.metadata = v.metadata.is_object() ? v.metadata : Json::object();
            if (auto ok = variants_.Create(variant); !ok) return Wrap("failed to create product variant", ok.error());
        }

        if (req.create_inventory) {
            if (auto ok = createInventoryForAllOutlets(product.id, req.organization_id, req.initial_stock,
                                                       req.reorder_level);
                !ok)
                return Wrap("failed to create inventory records", ok.error());
        }

        auto created = products_.GetWithCategory(product.id);
        if (!created) return Wrap("failed to retrieve created product", created.error());
        out = mappers::ProductEntityToResponse(std::move(*created));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Result<std::pair<std::vector<models::ProductResponse>, int64_t>> ProductProcessorImpl::ListProducts(
    const db::Filters& filters, int64_t page, int64_t limit) {
    auto list = products_.List(filters, limit, db::Offset(page, limit));
    if (!list) return Wrap("failed to list products", list.error());
    std::vector<models::ProductResponse> out;
    out.reserve(list->rows.size());
    for (auto& p : list->rows) out.push_back(mappers::ProductEntityToResponse(std::move(p)));
    return std::make_pair(std::move(out), list->total);
}

Result<models::ProductResponse> ProductProcessorImpl::GetProductByID(const Uuid& organization_id, const Uuid& id) {
    auto product = products_.GetWithCategory(id);
    if (!product) return Wrap("product not found", product.error());
    if (product->organization_id != organization_id) return Wrap("product not found", errors::RecordNotFound());
    return mappers::ProductEntityToResponse(std::move(*product));
}

// One transaction: the product changes and the reorder levels are applied together or not at all.
Result<models::ProductResponse> ProductProcessorImpl::UpdateProduct(const Uuid& organization_id, const Uuid& id,
                                                                    const models::UpdateProductRequest& req) {
    models::ProductResponse out;
    auto done = db_.Transaction([&](db::Executor&) -> Status {
        auto product = Load(organization_id, id);
        if (!product) return std::unexpected(product.error());
        if (req.category_id) {
            if (auto ok = CheckCategory(product->organization_id, *req.category_id); !ok) return ok;
        }
        if (req.sku && !req.sku->empty() && *req.sku != product->sku.value_or("")) {
            if (auto ok = CheckSKUFree(product->organization_id, *req.sku, product->id); !ok) return ok;
        }
        if (req.name && *req.name != product->name) {
            if (auto ok = CheckNameFree(product->organization_id, *req.name, product->id); !ok) return ok;
        }
        mappers::UpdateProductEntityFromRequest(*product, req);
        if (auto ok = products_.Update(*product); !ok) return Wrap("failed to update product", ok.error());
        if (req.reorder_level) {
            if (auto ok = SpreadReorderLevel(product->id, *req.reorder_level); !ok)
                return Wrap("failed to update reorder levels", ok.error());
        }
        auto updated = products_.GetWithCategory(product->id);
        if (!updated) return Wrap("failed to retrieve updated product", updated.error());
        out = mappers::ProductEntityToResponse(std::move(*updated));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Status ProductProcessorImpl::DeleteProduct(const Uuid& organization_id, const Uuid& id) {
    auto product = Load(organization_id, id);
    if (!product) return std::unexpected(product.error());
    auto related = products_.GetWithRelations(id);
    if (!related) return Wrap("failed to check product relations", related.error());
    if (!related->inventory.empty()) return Fail("cannot delete product: it has inventory records associated with it");
    if (!related->order_items.empty()) return Fail("cannot delete product: it has order items associated with it");
    if (auto ok = products_.Delete(id); !ok) return Wrap("failed to delete product", ok.error());
    return {};
}

}  // namespace pos::processor
