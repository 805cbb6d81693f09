/*
 * Answers the endpoints for the variants of a product. The product's id is read from the path
 * first in every operation, followed by the variant's id where a single variant is meant, and only
 * then the body. The service receives the product's id each time, either as an argument or inside
 * the create request. The first part that fails ends the operation.
 */
#include "handler/product_variant_handler.hpp"

#include "handler/reply.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "ProductVariantHandler";

// The path calls the product plain "id" and the variant "variant_id"; mixing up the two names
// would look up the wrong record.
std::optional<Uuid> ProductID(Reply& r) { return r.PathID("id", "Invalid product ID"); }
std::optional<Uuid> VariantID(Reply& r) { return r.PathID("variant_id", "Invalid product variant ID"); }

}  // namespace

void ProductVariantHandler::CreateProductVariant(http::Context& c) {
    Reply r(c, kHandler, "CreateProductVariant");
    auto product_id = ProductID(r);
    if (!product_id) return;
    auto req = r.Bind<contract::CreateProductVariantRequest>();
    if (!req) return;
    // This must come after binding and before validation. If the path names product A and the body
    // names B, the validator and the service both see A.
    req->product_id = *product_id;  // the path names the product
    if (auto bad = validator_.ValidateCreateProductVariantRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.CreateProductVariant(r.ctx(), *req), "Failed to create product variant from service",
               "Successfully created product variant");
}

void ProductVariantHandler::GetProductVariantsByProduct(http::Context& c) {
    Reply r(c, kHandler, "GetProductVariantsByProduct");
    auto product_id = ProductID(r);
    if (!product_id) return;
    r.Envelope(service_.GetProductVariantsByProductID(r.ctx(), *product_id),
               "Failed to get product variants from service", "Successfully retrieved product variants");
}

void ProductVariantHandler::GetProductVariant(http::Context& c) {
    Reply r(c, kHandler, "GetProductVariant");
    auto product_id = ProductID(r);
    if (!product_id) return;
    auto id = VariantID(r);
    if (!id) return;
    // Both ids are passed on, so the service knows which product the variant was asked for under.
    r.Envelope(service_.GetProductVariantByID(r.ctx(), *product_id, *id),
               "Failed to get product variant from service", "Successfully retrieved product variant");
}

void ProductVariantHandler::UpdateProductVariant(http::Context& c) {
    Reply r(c, kHandler, "UpdateProductVariant");
    auto product_id = ProductID(r);
    if (!product_id) return;
    // With both ids bad, the answer is about the product, as that one is read first.
    auto id = VariantID(r);
    if (!id) return;
    auto req = r.Bind<contract::UpdateProductVariantRequest>("Invalid request body");
    if (!req) return;
    if (auto bad = validator_.ValidateUpdateProductVariantRequest(&*req)) return r.Invalid(*bad);
    // The ids come from the path and travel beside the body, which is not altered here, unlike in
    // create.
    r.Envelope(service_.UpdateProductVariant(r.ctx(), *product_id, *id, *req),
               "Failed to update product variant from service", "Successfully updated product variant");
}

void ProductVariantHandler::DeleteProductVariant(http::Context& c) {
    Reply r(c, kHandler, "DeleteProductVariant");
    auto product_id = ProductID(r);
    if (!product_id) return;
    auto id = VariantID(r);
    if (!id) return;
    // No body is read; the two path ids are the whole input.
    r.Envelope(service_.DeleteProductVariant(r.ctx(), *product_id, *id),
               "Failed to delete product variant from service", "Successfully deleted product variant");
}

}  // namespace pos::handler
