/*
 * Declares the create, get, list, update and delete endpoints for product variants, which share
 * one service and one validator.
 */
#pragma once
#include "http/context.hpp"
#include "service/product_variant_service.hpp"
#include "validator/product_variant_validator.hpp"

namespace pos::handler {

// Variants under their product: /products/:id/variants[/:variant_id].
class ProductVariantHandler {
public:
    ProductVariantHandler(ProductVariantService& service, ProductVariantValidator& validator)
        : service_(service), validator_(validator) {}

    void CreateProductVariant(http::Context& c);
    void GetProductVariant(http::Context& c);
    void GetProductVariantsByProduct(http::Context& c);
    void UpdateProductVariant(http::Context& c);
    void DeleteProductVariant(http::Context& c);

private:
    // Both are borrowed: they must stay alive as long as the handler, and as references they
    // cannot be pointed at other objects later.
    ProductVariantService& service_;
    ProductVariantValidator& validator_;
};

}  // namespace pos::handler
