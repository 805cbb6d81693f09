/*
 * Declares the category handler, which holds just its two collaborators and so keeps nothing from
 * one request to the next.
 */
#pragma once
#include "http/context.hpp"
#include "service/category_service.hpp"
#include "validator/category_validator.hpp"

namespace pos::handler {

class CategoryHandler {
public:
    CategoryHandler(CategoryService& service, CategoryValidator& validator)
        : service_(service), validator_(validator) {}

    void CreateCategory(http::Context& c);
    void ListCategories(http::Context& c);
    void GetCategory(http::Context& c);
    void UpdateCategory(http::Context& c);
    void DeleteCategory(http::Context& c);

private:
    // Both references are borrowed, so the service and the validator must outlive the handler.
    CategoryService& service_;
    CategoryValidator& validator_;
};

}  // namespace pos::handler
