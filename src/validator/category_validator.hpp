/*
 * Declares the category checks as an abstract class in the handler namespace and its
 * implementation in the validator namespace, so callers can depend on the interface alone. A
 * returned Check is empty when the request passes.
 */
#pragma once
#include "contract/category_contract.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class CategoryValidator {
public:
    virtual ~CategoryValidator() = default;
    // The body is a pointer because null is a valid argument, answered with an error.
    virtual validator::Check ValidateCreateCategoryRequest(
        const contract::CreateCategoryRequest* req) const = 0;
    virtual validator::Check ValidateUpdateCategoryRequest(
        const contract::UpdateCategoryRequest* req) const = 0;
    virtual validator::Check ValidateListCategoriesRequest(
        const contract::ListCategoriesRequest& req) const = 0;
};

}  // namespace pos::handler

namespace pos::validator {

// Holds no state, so one instance can serve concurrent calls.
class CategoryValidatorImpl final : public handler::CategoryValidator {
public:
    Check ValidateCreateCategoryRequest(const contract::CreateCategoryRequest* req) const override;
    Check ValidateUpdateCategoryRequest(const contract::UpdateCategoryRequest* req) const override;
    Check ValidateListCategoriesRequest(const contract::ListCategoriesRequest& req) const override;
};

}  // namespace pos::validator
