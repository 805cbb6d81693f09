#include "handler/product_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/catalog_handler_support.hpp"
#include "util/parse.hpp"

namespace pos::handler {

using catalog::CheckFailed;
using catalog::PathUuid;
using catalog::Reply;
using catalog::RequestFailed;

void ProductHandler::CreateProduct(http::Context& c) {
    constexpr std::string_view kMethod = "ProductHandler::CreateProduct";
    auto info = http::FromRequestContext(c.values);
    auto req = binding::Bind<contract::CreateProductRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             req.error().Message());
    if (auto bad = validator_.ValidateCreateProductRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.CreateProduct(info, *req), kMethod, "Failed to create product from service",
          "Successfully created product");
}

void ProductHandler::ListProducts(http::Context& c) {
    constexpr std::string_view kMethod = "ProductHandler::ListProducts";
    auto info = http::FromRequestContext(c.values);
    contract::ListProductsRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.business_type = c.Query("business_type");
    if (auto v = Uuid::Parse(c.Query("organization_id"))) req.organization_id = *v;
    if (auto v = Uuid::Parse(c.Query("category_id"))) req.category_id = *v;
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto v = util::ParseFloat(c.Query("min_price"))) req.min_price = *v;
    if (auto v = util::ParseFloat(c.Query("max_price"))) req.max_price = *v;
    if (auto bad = validator_.ValidateListProductsRequest(req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.ListProducts(info, req), kMethod, "Failed to list products from service",
          "Successfully listed products");
}

void ProductHandler::GetProduct(http::Context& c) {
    constexpr std::string_view kMethod = "ProductHandler::GetProduct";
    auto id = PathUuid(c, "id", kMethod, "Invalid product ID");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetProductByID(info, *id), kMethod, "Failed to get product from service",
          "Successfully retrieved product");
}

void ProductHandler::UpdateProduct(http::Context& c) {
    constexpr std::string_view kMethod = "ProductHandler::UpdateProduct";
    auto id = PathUuid(c, "id", kMethod, "Invalid product ID");
    if (!id) return;
    auto req = binding::Bind<contract::UpdateProductRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             "Invalid request body");
    if (auto bad = validator_.ValidateUpdateProductRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.UpdateProduct(info, *id, *req), kMethod, "Failed to update product from service",
          "Successfully updated product");
}

void ProductHandler::DeleteProduct(http::Context& c) {
    constexpr std::string_view kMethod = "ProductHandler::DeleteProduct";
    auto id = PathUuid(c, "id", kMethod, "Invalid product ID");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.DeleteProduct(info, *id), kMethod, "Failed to delete product from service",
          "Successfully deleted product");
}

}  // namespace pos::handler
