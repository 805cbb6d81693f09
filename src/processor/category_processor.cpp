#include "processor/category_processor.hpp"

namespace pos::processor {

Result<entities::Category> CategoryProcessorImpl::Load(const Ctx& ctx, const Uuid& id, bool lock) {
    auto category = lock ? categories_.GetByIDForUpdate(id) : categories_.GetByID(id);
    if (!category) return std::unexpected(Error::Wrap("category not found", category.error()));
    if (category->organization_id != ctx.caller.OrganizationID)
        return std::unexpected(Error::Wrap("category not found", errors::RecordNotFound()));
    return category;
}

Status CategoryProcessorImpl::CheckNameFree(const Uuid& organization_id, const std::string& name,
                                            const std::optional<Uuid>& exclude) {
    auto exists = categories_.ExistsByName(organization_id, name, exclude);
    if (!exists)
        return std::unexpected(Error::Wrap("failed to check category name uniqueness", exists.error()));
    if (*exists)
        return Fail(fmt::format("category with name '{}' already exists for this organization", name));
    return {};
}

// Business type and metadata of the request are not stored: every category is a restaurant's and
// starts at sort order 0.
Result<entities::Category> CategoryProcessorImpl::CreateCategory(const Ctx& ctx,
                                                                 const contract::CreateCategoryRequest& req) {
    const Uuid& organization_id = ctx.caller.OrganizationID;
    if (auto ok = CheckNameFree(organization_id, req.name, std::nullopt); !ok)
        return std::unexpected(ok.error());
    entities::Category category;
    category.organization_id = organization_id;
    category.name = req.name;
    category.description = req.description;
    category.metadata = Json{{"sort_order", 0}};
    if (auto ok = categories_.Create(category); !ok)
        return std::unexpected(Error::Wrap("failed to create category", ok.error()));
    return category;
}

Result<contract::ListCategoriesResponse> CategoryProcessorImpl::ListCategories(
    const Ctx& ctx, const contract::ListCategoriesRequest& req) {
    db::Filters filters{{"organization_id", db::P(ctx.caller.OrganizationID)}};
    // Naming another organization narrows to nothing: both conditions must hold.
    if (req.organization_id && *req.organization_id != ctx.caller.OrganizationID)
        filters.emplace_back("organization_id", db::P(*req.organization_id));
    if (!req.business_type.empty()) filters.emplace_back("business_type", db::P(req.business_type));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));
    auto page = categories_.List(filters, req.limit, db::Offset(req.page, req.limit));
    if (!page) return std::unexpected(Error::Wrap("failed to list categories", page.error()));
    contract::ListCategoriesResponse out;
    out.categories = std::move(page->rows);
    out.total_count = page->total;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = (page->total + req.limit - 1) / req.limit;
    return out;
}

Result<entities::Category> CategoryProcessorImpl::GetCategoryByID(const Ctx& ctx, const Uuid& id) {
    return Load(ctx, id);
}

// Locked from the read to the write: concurrent updates of other fields are not lost, and a
// category deleted meanwhile is answered as missing rather than written back.
Result<entities::Category> CategoryProcessorImpl::UpdateCategory(const Ctx& ctx, const Uuid& id,
                                                                 const contract::UpdateCategoryRequest& req) {
    entities::Category out;
    auto done = db_.Transaction([&]() -> Status {
        auto category = Load(ctx, id, true);
        if (!category) return std::unexpected(category.error());
        if (req.name && *req.name != category->name) {
            if (auto ok = CheckNameFree(category->organization_id, *req.name, category->id); !ok) return ok;
        }
        if (req.name) category->name = *req.name;
        if (req.description) category->description = *req.description;
        if (auto ok = categories_.Update(*category); !ok)
            return std::unexpected(Error::Wrap("failed to update category", ok.error()));
        out = std::move(*category);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Status CategoryProcessorImpl::DeleteCategory(const Ctx& ctx, const Uuid& id) {
    auto category = Load(ctx, id);
    if (!category) return std::unexpected(category.error());
    auto products = categories_.CountProducts(id);
    if (!products) return std::unexpected(Error::Wrap("failed to check category products", products.error()));
    if (*products > 0)
        return Fail(fmt::format("cannot delete category: it has {} products associated with it", *products));
    if (auto ok = categories_.Delete(id); !ok)
        return std::unexpected(Error::Wrap("failed to delete category", ok.error()));
    return {};
}

}  // namespace pos::processor
