/*
 * Declares the create, list, get, update and delete endpoints for products, all working through
 * the same service and validator.
 */
#pragma once
#include "http/context.hpp"
#include "service/product_service.hpp"
#include "validator/product_validator.hpp"

namespace pos::handler {

class ProductHandler {
public:
    ProductHandler(ProductService& service, ProductValidator& validator)
        : service_(service), validator_(validator) {}

    void CreateProduct(http::Context& c);
    void ListProducts(http::Context& c);
    void GetProduct(http::Context& c);
    void UpdateProduct(http::Context& c);
    void DeleteProduct(http::Context& c);

private:
    // Not owned; both must outlive the handler.
    ProductService& service_;
    ProductValidator& validator_;
};

}  // namespace pos::handler
