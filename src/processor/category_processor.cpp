#include "processor/category_processor.hpp"

namespace pos::processor {

models::CategoryResponse ToCategoryModel(const entities::Category& c) {
    models::CategoryResponse m;
    m.id = c.id;
    m.organization_id = c.organization_id;
    m.name = c.name;
    m.description = c.description;
    if (c.metadata.is_object()) {
        if (auto it = c.metadata.find("image_url"); it != c.metadata.end() && it->is_string())
            m.image_url = it->get<std::string>();
        // stored as an integer or, after a round trip through other tools, as a number
        if (auto it = c.metadata.find("sort_order"); it != c.metadata.end() && it->is_number())
            m.sort_order = it->is_number_integer() ? it->get<int64_t>() : static_cast<int64_t>(it->get<double>());
    }
    m.is_active = true;
    m.created_at = c.created_at;
    m.updated_at = c.updated_at;
    return m;
}

Result<entities::Category> CategoryProcessorImpl::Load(const Uuid& organization_id, const Uuid& id) {
    auto category = categories_.GetByID(id);
    if (!category) return std::unexpected(Error::Wrap("category not found", category.error()));
    if (category->organization_id != organization_id)
        return std::unexpected(Error::Wrap("category not found", errors::RecordNotFound()));
    return category;
}

Status CategoryProcessorImpl::CheckNameFree(const Uuid& organization_id, const std::string& name,
                                            const std::optional<Uuid>& exclude) {
    auto exists = categories_.ExistsByName(organization_id, name, exclude);
    if (!exists) return std::unexpected(Error::Wrap("failed to check category name uniqueness", exists.error()));
    if (*exists) return Fail(fmt::format("category with name '{}' already exists for this organization", name));
    return {};
}

Result<models::CategoryResponse> CategoryProcessorImpl::CreateCategory(const models::CreateCategoryRequest& req) {
    if (auto ok = CheckNameFree(req.organization_id, req.name, std::nullopt); !ok) return std::unexpected(ok.error());
    entities::Category category;
    category.organization_id = req.organization_id;
    category.name = req.name;
    category.description = req.description;
    category.business_type = "restaurant";
    category.metadata = Json::object();
    category.metadata["sort_order"] = req.sort_order;
    if (req.image_url) category.metadata["image_url"] = *req.image_url;
    if (auto ok = categories_.Create(category); !ok)
        return std::unexpected(Error::Wrap("failed to create category", ok.error()));
    return ToCategoryModel(category);
}

Result<std::pair<std::vector<models::CategoryResponse>, int64_t>> CategoryProcessorImpl::ListCategories(
    const db::Filters& filters, int64_t page, int64_t limit) {
    auto list = categories_.List(filters, limit, db::Offset(page, limit));
    if (!list) return std::unexpected(Error::Wrap("failed to list categories", list.error()));
    std::vector<models::CategoryResponse> out;
    out.reserve(list->rows.size());
    for (const auto& c : list->rows) out.push_back(ToCategoryModel(c));
    return std::make_pair(std::move(out), list->total);
}

Result<models::CategoryResponse> CategoryProcessorImpl::GetCategoryByID(const Uuid& organization_id,
                                                                        const Uuid& id) {
    auto category = Load(organization_id, id);
    if (!category) return std::unexpected(category.error());
    return ToCategoryModel(*category);
}

Result<models::CategoryResponse> CategoryProcessorImpl::UpdateCategory(const Uuid& organization_id, const Uuid& id,
                                                                       const models::UpdateCategoryRequest& req) {
    auto category = Load(organization_id, id);
    if (!category) return std::unexpected(category.error());
    if (req.name && *req.name != category->name) {
        if (auto ok = CheckNameFree(category->organization_id, *req.name, category->id); !ok)
            return std::unexpected(ok.error());
    }
    if (req.name) category->name = *req.name;
    if (req.description) category->description = *req.description;
    if (!category->metadata.is_object()) category->metadata = Json::object();
    if (req.image_url) category->metadata["image_url"] = *req.image_url;
    if (req.sort_order) category->metadata["sort_order"] = *req.sort_order;
    if (auto ok = categories_.Update(*category); !ok)
        return std::unexpected(Error::Wrap("failed to update category", ok.error()));
    return ToCategoryModel(*category);
}

Status CategoryProcessorImpl::DeleteCategory(const Uuid& organization_id, const Uuid& id) {
    auto category = Load(organization_id, id);
    if (!category) return std::unexpected(category.error());
    auto with_products = categories_.GetWithProducts(id);
    if (!with_products)
        return std::unexpected(Error::Wrap("failed to check category products", with_products.error()));
    if (!with_products->products.empty())
        return Fail(fmt::format("cannot delete category: it has {} products associated with it",
                                with_products->products.size()));
    if (auto ok = categories_.Delete(id); !ok)
        return std::unexpected(Error::Wrap("failed to delete category", ok.error()));
    return {};
}

}  // namespace pos::processor
