/*
 * Declares the endpoints for a product's variants over one processor and one validator. The
 * methods find their ids in the request's context rather than in parameters, so they depend on the
 * path names that Mount registers.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/product_variant_processor.hpp"
#include "validator/product_variant_validator.hpp"

namespace pos::handler {

class ProductVariantHandler {
public:
    explicit ProductVariantHandler(processor::ProductVariantProcessor& variants) : variants_(variants) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreateProductVariant(http::Context& c);
    void GetProductVariantsByProduct(http::Context& c);
    void GetProductVariant(http::Context& c);
    void UpdateProductVariant(http::Context& c);
    void DeleteProductVariant(http::Context& c);

private:
    // Held by reference, so the processor must outlive the handler.
    processor::ProductVariantProcessor& variants_;
    validator::ProductVariantValidator validator_;
};

}  // namespace pos::handler
