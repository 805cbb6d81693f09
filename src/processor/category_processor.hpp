#pragma once
#include "db/pool.hpp"
#include "processor/catalog_repositories.hpp"
#include "service/category_service.hpp"

namespace pos::processor {

class CategoryProcessorImpl final : public service::CategoryProcessor {
public:
    // An update reads and writes its row in one transaction of `db`, under a row lock.
    CategoryProcessorImpl(db::Pool& db, CategoryRepository& categories) : db_(db), categories_(categories) {}

    Result<entities::Category> CreateCategory(const Ctx& ctx,
                                              const contract::CreateCategoryRequest& req) override;
    Result<contract::ListCategoriesResponse> ListCategories(
        const Ctx& ctx, const contract::ListCategoriesRequest& req) override;
    Result<entities::Category> GetCategoryByID(const Ctx& ctx, const Uuid& id) override;
    Result<entities::Category> UpdateCategory(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateCategoryRequest& req) override;
    Status DeleteCategory(const Ctx& ctx, const Uuid& id) override;

private:
    // The stored category, or "category not found: ..." (also for one of another organization).
    Result<entities::Category> Load(const Ctx& ctx, const Uuid& id, bool lock = false);
    Status CheckNameFree(const Uuid& organization_id, const std::string& name,
                         const std::optional<Uuid>& exclude);

    db::Pool& db_;
    CategoryRepository& categories_;
};

}  // namespace pos::processor
