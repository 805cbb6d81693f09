/*
 * Stateless checks for creating, updating and listing categories; each reads the request and
 * returns the first failure, or an empty Check.
 */
#pragma once
#include "contract/category_contract.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

class CategoryValidator {
public:
    Check ValidateCreateCategoryRequest(const contract::CreateCategoryRequest& req) const;
    Check ValidateUpdateCategoryRequest(const contract::UpdateCategoryRequest& req) const;
    Check ValidateListCategoriesRequest(const contract::ListCategoriesRequest& req) const;
};

}  // namespace pos::validator
