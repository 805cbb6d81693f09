/*
 * Declares the category operations at two levels: the processor answers with typed results or
 * errors, and the service facing the handlers answers with contract::Response. CategoryServiceImpl
 * sits between them and does the conversion, so failures reach a handler inside the envelope and
 * not as a Result.
 */
#pragma once
#include <vector>

#include "contract/category_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the category service needs from the processor. A category of another organization than
// the caller's is answered as a missing one.
class CategoryProcessor {
public:
    virtual ~CategoryProcessor() = default;
    // Success carries the category itself, which the service serializes as the data of its
    // envelope.
    virtual Result<contract::CategoryResponse> CreateCategory(const Ctx& ctx,
                                                              const contract::CreateCategoryRequest& req) = 0;
    virtual Result<contract::ListCategoriesResponse> ListCategories(
        const Ctx& ctx, const contract::ListCategoriesRequest& req) = 0;
    virtual Result<contract::CategoryResponse> GetCategoryByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<contract::CategoryResponse> UpdateCategory(const Ctx& ctx, const Uuid& id,
                                                              const contract::UpdateCategoryRequest& req) = 0;
    // Success carries no value, unlike the other operations, so the service supplies the data for
    // the answer.
    virtual Status DeleteCategory(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class CategoryService {
public:
    virtual ~CategoryService() = default;
    // There is no separate error channel here or in the operations below: the caller has to look
    // inside the envelope to learn whether the call worked.
    virtual contract::Response CreateCategory(const Ctx& ctx, const contract::CreateCategoryRequest& req) = 0;
    virtual contract::Response ListCategories(const Ctx& ctx, const contract::ListCategoriesRequest& req) = 0;
    virtual contract::Response GetCategoryByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response UpdateCategory(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateCategoryRequest& req) = 0;
    virtual contract::Response DeleteCategory(const Ctx& ctx, const Uuid& id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Keeps nothing between calls except the processor reference, so any consistency between
// operations is the processor's concern.
class CategoryServiceImpl final : public handler::CategoryService {
public:
    explicit CategoryServiceImpl(CategoryProcessor& categories) : categories_(categories) {}
    contract::Response CreateCategory(const Ctx& ctx, const contract::CreateCategoryRequest& req) override;
    contract::Response ListCategories(const Ctx& ctx, const contract::ListCategoriesRequest& req) override;
    contract::Response GetCategoryByID(const Ctx& ctx, const Uuid& id) override;
    contract::Response UpdateCategory(const Ctx& ctx, const Uuid& id,
                                      const contract::UpdateCategoryRequest& req) override;
    contract::Response DeleteCategory(const Ctx& ctx, const Uuid& id) override;

private:
    // Borrowed, not owned: the processor has to live longer than this object.
    CategoryProcessor& categories_;
};

}  // namespace pos::service
