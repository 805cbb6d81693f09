/*
 * Declares the handler that joins the category routes to their processor and validator; Mount
 * creates it, and the routes call it through a pointer.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/category_processor.hpp"
#include "validator/category_validator.hpp"

namespace pos::handler {

class CategoryHandler {
public:
    explicit CategoryHandler(processor::CategoryProcessor& categories) : categories_(categories) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreateCategory(http::Context& c);
    void ListCategories(http::Context& c);
    void GetCategory(http::Context& c);
    void UpdateCategory(http::Context& c);
    void DeleteCategory(http::Context& c);

private:
    // Held by reference, so the processor must outlive the handler; Mount has the Wire own both.
    processor::CategoryProcessor& categories_;
    validator::CategoryValidator validator_;
};

}  // namespace pos::handler
