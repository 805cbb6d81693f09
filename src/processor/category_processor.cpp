/*
 * Creates, lists, reads, updates and deletes the categories of the caller's organization. Each
 * operation builds a `Scoped` table from the pool and the context, which keeps its queries inside
 * that organization. Creating and renaming go through the same name check, and a delete first
 * counts the products filed under the category. Errors are wrapped with the step that failed, so
 * the cause stays in the message.
 */
#include "processor/category_processor.hpp"

#include "processor/crud.hpp"
#include "repository/catalog_tables.hpp"
#include "repository/scoped.hpp"

namespace pos::processor {

using db::P;
using entities::Category;
using Categories = repository::Scoped<Category>;

namespace {

Error NotFound(const Error& cause) { return Error::Wrap("category not found", cause); }

}  // namespace

// `exclude` is empty for a new category. An update passes the category's own id, so its row never
// counts as the holder of the name.
Status CategoryProcessor::CheckNameFree(const Ctx& ctx, const std::string& name,
                                        const std::optional<Uuid>& exclude) {
    Categories categories(db_, ctx);
    return CheckFree(categories, "name", name, exclude, "category", "category_name_taken");
}

// Business type and metadata of the request are not stored: every category is a restaurant's and
// starts at sort order 0.
Result<Category> CategoryProcessor::CreateCategory(const Ctx& ctx,
                                                   const contract::CreateCategoryRequest& req) {
    // A taken name ends the call here, before anything is written, as a Conflict with the code
    // `category_name_taken`.
    if (auto ok = CheckNameFree(ctx, req.name, std::nullopt); !ok) return std::unexpected(ok.error());
    Category category;
    category.name = req.name;
    category.description = req.description;
    category.metadata = Json{{"sort_order", 0}};
    if (auto ok = Categories(db_, ctx).Insert(category); !ok)
        return Fail(Error::Wrap("failed to create category", ok.error()));
    return category;
}

Result<contract::ListCategoriesResponse> CategoryProcessor::ListCategories(
    const Ctx& ctx, const contract::ListCategoriesRequest& req) {
    Categories categories(db_, ctx);
    // The query starts out limited to the caller's organization, and the filters below can only
    // narrow it further. An empty string in a filter means it was not given.
    auto w = categories.Where();
    // Naming another organization narrows to nothing: both conditions must hold.
    if (req.organization_id && *req.organization_id != categories.OrganizationID())
        w.Eq("categories.organization_id", P(*req.organization_id));
    if (!req.business_type.empty()) w.Eq("categories.business_type", P(req.business_type));
    // Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
    if (!req.search.empty()) {
        // One pattern is bound twice, once per placeholder: a row matches on its name or its
        // description, in either letter case.
        std::string pattern = db::Contains(req.search);
        w.Cond("categories.name ILIKE ? OR categories.description ILIKE ?", {P(pattern), P(pattern)});
    }
    // Page and limit are used and echoed as received, so they must already be in range here.
    auto page = categories.Page(w, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to list categories", page.error()));
    return contract::ListCategoriesResponse{std::move(page->rows), page->total, req.page, req.limit};
}

Result<Category> CategoryProcessor::GetCategoryByID(const Ctx& ctx, const Uuid& id) {
    auto category = Categories(db_, ctx).Get(id);
    if (!category) return Fail(NotFound(category.error()));
    return category;
}

// Locked from the read to the write: concurrent updates of other fields are not lost, and a
// category deleted meanwhile is answered as missing rather than written back.
Result<Category> CategoryProcessor::UpdateCategory(const Ctx& ctx, const Uuid& id,
                                                   const contract::UpdateCategoryRequest& req) {
    Categories categories(db_, ctx);
    Category out;
    auto done = db_.Transaction([&]() -> Status {
        auto category = categories.GetForUpdate(id);
        if (!category) return Fail(NotFound(category.error()));
        // Sending the current name again skips the uniqueness query.
        if (req.name && *req.name != category->name)
            if (auto ok = CheckNameFree(ctx, *req.name, category->id); !ok) return ok;
        // An absent field keeps its stored value.
        if (req.name) category->name = *req.name;
        if (req.description) category->description = *req.description;
        if (auto ok = categories.Save(*category); !ok)
            return Fail(Error::Wrap("failed to update category", ok.error()));
        // The record lives only inside the lambda, so it is moved out, and only once the save has
        // succeeded.
        out = std::move(*category);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Status CategoryProcessor::DeleteCategory(const Ctx& ctx, const Uuid& id) {
    Categories categories(db_, ctx);
    // Read first, so that a missing category, or another organization's, is answered as not found
    // before products are counted.
    if (auto category = categories.Get(id); !category) return Fail(NotFound(category.error()));
    repository::Scoped<entities::Product> products(db_, ctx);
    auto filed = products.Count(products.Where().Eq("products.category_id", P(id)));
    if (!filed) return Fail(Error::Wrap("failed to check category products", filed.error()));
    // With three products filed, the message reads "it has 3 products associated with it" and
    // nothing is deleted.
    if (*filed > 0)
        return Fail(errors::Refused(
            fmt::format("cannot delete category: it has {} products associated with it", *filed),
            "category_has_products"));
    if (auto ok = categories.Delete(id); !ok)
        return Fail(Error::Wrap("failed to delete category", ok.error()));
    return {};
}

}  // namespace pos::processor
