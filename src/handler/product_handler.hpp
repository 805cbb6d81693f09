/*
 * Declares the product endpoints, which share one processor and one validator and keep no other
 * state between requests, so whatever belongs to a single request has to stay local to its method.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/product_processor.hpp"
#include "validator/product_validator.hpp"

namespace pos::handler {

class ProductHandler {
public:
    explicit ProductHandler(processor::ProductProcessor& products) : products_(products) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreateProduct(http::Context& c);
    void ListProducts(http::Context& c);
    void GetProduct(http::Context& c);
    void UpdateProduct(http::Context& c);
    void DeleteProduct(http::Context& c);

private:
    // A reference, so the processor must outlive the handler.
    processor::ProductProcessor& products_;
    validator::ProductValidator validator_;
};

}  // namespace pos::handler
