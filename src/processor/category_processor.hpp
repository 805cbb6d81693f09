#pragma once
#include "processor/catalog_repositories.hpp"
#include "service/category_service.hpp"

namespace pos::processor {

models::CategoryResponse ToCategoryModel(const entities::Category& c);

class CategoryProcessorImpl final : public service::CategoryProcessor {
public:
    explicit CategoryProcessorImpl(CategoryRepository& categories) : categories_(categories) {}

    Result<models::CategoryResponse> CreateCategory(const models::CreateCategoryRequest& req) override;
    Result<std::pair<std::vector<models::CategoryResponse>, int64_t>> ListCategories(const db::Filters& filters,
                                                                                    int64_t page,
                                                                                    int64_t limit) override;
    Result<models::CategoryResponse> GetCategoryByID(const Uuid& organization_id, const Uuid& id) override;
    Result<models::CategoryResponse> UpdateCategory(const Uuid& organization_id, const Uuid& id,
                                                    const models::UpdateCategoryRequest& req) override;
    Status DeleteCategory(const Uuid& organization_id, const Uuid& id) override;

private:
    // The stored category, or "category not found: ..." (also for one of another organization).
    Result<entities::Category> Load(const Uuid& organization_id, const Uuid& id);
    Status CheckNameFree(const Uuid& organization_id, const std::string& name, const std::optional<Uuid>& exclude);

    CategoryRepository& categories_;
};

}  // namespace pos::processor
