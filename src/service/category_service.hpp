#pragma once
#include <utility>
#include <vector>

#include "contract/category_contract.hpp"
#include "contract/response.hpp"
#include "db/query.hpp"
#include "http/context.hpp"
#include "models/category_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the category service needs from the processor. The organization id scopes each call:
// a category of another organization is answered as a missing one.
class CategoryProcessor {
public:
    virtual ~CategoryProcessor() = default;
    virtual Result<models::CategoryResponse> CreateCategory(const models::CreateCategoryRequest& req) = 0;
    virtual Result<std::pair<std::vector<models::CategoryResponse>, int64_t>> ListCategories(
        const db::Filters& filters, int64_t page, int64_t limit) = 0;
    virtual Result<models::CategoryResponse> GetCategoryByID(const Uuid& organization_id, const Uuid& id) = 0;
    virtual Result<models::CategoryResponse> UpdateCategory(const Uuid& organization_id, const Uuid& id,
                                                            const models::UpdateCategoryRequest& req) = 0;
    virtual Status DeleteCategory(const Uuid& organization_id, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class CategoryService {
public:
    virtual ~CategoryService() = default;
    virtual contract::Response CreateCategory(const http::ContextInfo& info,
                                              const contract::CreateCategoryRequest& req) = 0;
    virtual contract::Response ListCategories(const http::ContextInfo& info,
                                              const contract::ListCategoriesRequest& req) = 0;
    virtual contract::Response GetCategoryByID(const http::ContextInfo& info, const Uuid& id) = 0;
    virtual contract::Response UpdateCategory(const http::ContextInfo& info, const Uuid& id,
                                              const contract::UpdateCategoryRequest& req) = 0;
    virtual contract::Response DeleteCategory(const http::ContextInfo& info, const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class CategoryServiceImpl final : public handler::CategoryService {
public:
    explicit CategoryServiceImpl(CategoryProcessor& categories) : categories_(categories) {}
    contract::Response CreateCategory(const http::ContextInfo& info,
                                      const contract::CreateCategoryRequest& req) override;
    contract::Response ListCategories(const http::ContextInfo& info,
                                      const contract::ListCategoriesRequest& req) override;
    contract::Response GetCategoryByID(const http::ContextInfo& info, const Uuid& id) override;
    contract::Response UpdateCategory(const http::ContextInfo& info, const Uuid& id,
                                      const contract::UpdateCategoryRequest& req) override;
    contract::Response DeleteCategory(const http::ContextInfo& info, const Uuid& id) override;

private:
    CategoryProcessor& categories_;
};

}  // namespace pos::service
