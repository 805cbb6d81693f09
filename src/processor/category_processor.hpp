#pragma once
#include <optional>
#include <string>

#include "contract/category_contract.hpp"
#include "db/pool.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The organization's categories; another organization's are not found.
class CategoryProcessor {
public:
    // An update reads and writes its row in one transaction of `db`, under a row lock.
    explicit CategoryProcessor(db::Pool& db) : db_(db) {}

    Result<entities::Category> CreateCategory(const Ctx& ctx, const contract::CreateCategoryRequest& req);
    Result<contract::ListCategoriesResponse> ListCategories(const Ctx& ctx,
                                                            const contract::ListCategoriesRequest& req);
    Result<entities::Category> GetCategoryByID(const Ctx& ctx, const Uuid& id);
    Result<entities::Category> UpdateCategory(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateCategoryRequest& req);
    Status DeleteCategory(const Ctx& ctx, const Uuid& id);

private:
    Status CheckNameFree(const Ctx& ctx, const std::string& name, const std::optional<Uuid>& exclude);

    db::Pool& db_;
};

}  // namespace pos::processor
