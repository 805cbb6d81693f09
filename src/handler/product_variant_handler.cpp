#include "handler/product_variant_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/catalog_handler_support.hpp"

namespace pos::handler {

using catalog::CheckFailed;
using catalog::PathUuid;
using catalog::Reply;
using catalog::RequestFailed;

namespace {
constexpr std::string_view kInvalidProduct = "Invalid product ID";
constexpr std::string_view kInvalidVariant = "Invalid product variant ID";
}  // namespace

void ProductVariantHandler::CreateProductVariant(http::Context& c) {
    constexpr std::string_view kMethod = "ProductVariantHandler::CreateProductVariant";
    auto product_id = PathUuid(c, "id", kMethod, kInvalidProduct);
    if (!product_id) return;
    auto info = http::FromRequestContext(c.values);
    auto req = binding::Bind<contract::CreateProductVariantRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             req.error().Message());
    req->product_id = *product_id;  // the path names the product
    if (auto bad = validator_.ValidateCreateProductVariantRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.CreateProductVariant(info, *req), kMethod, "Failed to create product variant from service",
          "Successfully created product variant");
}

void ProductVariantHandler::GetProductVariantsByProduct(http::Context& c) {
    constexpr std::string_view kMethod = "ProductVariantHandler::GetProductVariantsByProduct";
    auto product_id = PathUuid(c, "id", kMethod, kInvalidProduct);
    if (!product_id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetProductVariantsByProductID(info, *product_id), kMethod,
          "Failed to get product variants from service", "Successfully retrieved product variants");
}

void ProductVariantHandler::GetProductVariant(http::Context& c) {
    constexpr std::string_view kMethod = "ProductVariantHandler::GetProductVariant";
    auto product_id = PathUuid(c, "id", kMethod, kInvalidProduct);
    if (!product_id) return;
    auto id = PathUuid(c, "variant_id", kMethod, kInvalidVariant);
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetProductVariantByID(info, *product_id, *id), kMethod,
          "Failed to get product variant from service", "Successfully retrieved product variant");
}

void ProductVariantHandler::UpdateProductVariant(http::Context& c) {
    constexpr std::string_view kMethod = "ProductVariantHandler::UpdateProductVariant";
    auto product_id = PathUuid(c, "id", kMethod, kInvalidProduct);
    if (!product_id) return;
    auto id = PathUuid(c, "variant_id", kMethod, kInvalidVariant);
    if (!id) return;
    auto req = binding::Bind<contract::UpdateProductVariantRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             "Invalid request body");
    if (auto bad = validator_.ValidateUpdateProductVariantRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.UpdateProductVariant(info, *product_id, *id, *req), kMethod,
          "Failed to update product variant from service", "Successfully updated product variant");
}

void ProductVariantHandler::DeleteProductVariant(http::Context& c) {
    constexpr std::string_view kMethod = "ProductVariantHandler::DeleteProductVariant";
    auto product_id = PathUuid(c, "id", kMethod, kInvalidProduct);
    if (!product_id) return;
    auto id = PathUuid(c, "variant_id", kMethod, kInvalidVariant);
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.DeleteProductVariant(info, *product_id, *id), kMethod,
          "Failed to delete product variant from service", "Successfully deleted product variant");
}

}  // namespace pos::handler
