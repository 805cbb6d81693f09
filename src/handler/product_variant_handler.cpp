/*
 * Serves the variants nested under a product. Every route carries the product's id, and those for
 * a single variant carry the variant's id too. Mount builds the processor and the handler and
 * registers the routes. A request parses its path ids first, then binds and checks a body if it
 * has one, and last hands the processor's result to the Answer made for its operation. A helper
 * that returns nothing has already answered, so the method stops there.
 */
#include "handler/product_variant_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "ProductVariantHandler";
constexpr std::string_view kEntity = "product_variant_service";
// The operation's own failures answer 900 with the service's entity, as they always have.
constexpr Op Envelope(std::string_view method, std::string_view failure, std::string_view success) {
    // Filled by position, with failure before success. Both are string_view, so the compiler would
    // not notice if a caller swapped them.
    return {kHandler, method, Family::Envelope, constants::kCodeInternal, kEntity, failure, success};
}

constexpr Op kCreate = Envelope("CreateProductVariant", "Failed to create product variant from service",
                                "Successfully created product variant");
constexpr Op kList = Envelope("GetProductVariantsByProduct", "Failed to get product variants from service",
                              "Successfully retrieved product variants");
constexpr Op kGet = Envelope("GetProductVariant", "Failed to get product variant from service",
                             "Successfully retrieved product variant");
constexpr Op kUpdate = Envelope("UpdateProductVariant", "Failed to update product variant from service",
                                "Successfully updated product variant");
constexpr Op kDelete = Envelope("DeleteProductVariant", "Failed to delete product variant from service",
                                "Successfully deleted product variant");

// In these paths "id" is the product's and "variant_id" the variant's, so each helper pairs its
// parameter with the matching message.
std::optional<Uuid> ProductID(Answer& a) { return a.PathID("id", "Invalid product ID"); }
std::optional<Uuid> VariantID(Answer& a) { return a.PathID("variant_id", "Invalid product variant ID"); }

}  // namespace

void ProductVariantHandler::Mount(app::Wire& w) {
    auto& variants = w.Own<processor::ProductVariantProcessor>(w.db);
    auto* h = &w.Own<ProductVariantHandler>(variants);
    // The lambda captures the handler as a plain pointer, so the handler must live as long as the
    // routes do.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Same path, two guards: reading variants takes till, changing them takes
        // admin_or_manager.
        auto managed = r.authed.Group("/products", {r.admin_or_manager});
        auto till = r.authed.Group("/products", {r.till});
        till.GET("/:id/variants", Op(h, &ProductVariantHandler::GetProductVariantsByProduct));
        managed.POST("/:id/variants", Op(h, &ProductVariantHandler::CreateProductVariant));
        till.GET("/:id/variants/:variant_id", Op(h, &ProductVariantHandler::GetProductVariant));
        managed.PUT("/:id/variants/:variant_id", Op(h, &ProductVariantHandler::UpdateProductVariant));
        managed.DELETE("/:id/variants/:variant_id", Op(h, &ProductVariantHandler::DeleteProductVariant));
    });
}

void ProductVariantHandler::CreateProductVariant(http::Context& c) {
    Answer a(c, kCreate);
    auto product_id = ProductID(a);
    if (!product_id) return;
    auto req = a.Bind<contract::CreateProductVariantRequest>();
    if (!req) return;
    req->product_id = *product_id;  // the path names the product
    // Checked only after the assignment, so the validator sees the path's product id. A different
    // product_id in the body has been overwritten by then.
    if (!a.Check(validator_.ValidateCreateProductVariantRequest(*req))) return;
    a(variants_.CreateProductVariant(a.ctx(), *req));
}

void ProductVariantHandler::GetProductVariantsByProduct(http::Context& c) {
    Answer a(c, kList);
    auto product_id = ProductID(a);
    if (!product_id) return;
    // Nothing is read from the query, neither page nor filter: the product's id is the whole
    // selection.
    a(variants_.GetProductVariantsByProductID(a.ctx(), *product_id));
}

void ProductVariantHandler::GetProductVariant(http::Context& c) {
    Answer a(c, kGet);
    auto product_id = ProductID(a);
    if (!product_id) return;
    // Parsed second, so when both ids are malformed the answer speaks of the product.
    auto id = VariantID(a);
    if (!id) return;
    a(variants_.GetProductVariantByID(a.ctx(), *product_id, *id));
}

void ProductVariantHandler::UpdateProductVariant(http::Context& c) {
    Answer a(c, kUpdate);
    auto product_id = ProductID(a);
    if (!product_id) return;
    auto id = VariantID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateProductVariantRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateUpdateProductVariantRequest(*req))) return;
    // Unlike in create, the product's id is not copied into the request; both path ids are passed
    // beside it.
    a(variants_.UpdateProductVariant(a.ctx(), *product_id, *id, *req));
}

void ProductVariantHandler::DeleteProductVariant(http::Context& c) {
    Answer a(c, kDelete);
    auto product_id = ProductID(a);
    if (!product_id) return;
    auto id = VariantID(a);
    if (!id) return;
    OrderedJson data = OrderedJson::object();
    data["message"] = "Product variant deleted successfully";
    // The product's id goes along with the variant's, so the processor can tell under which
    // product the variant was asked for.
    a(variants_.DeleteProductVariant(a.ctx(), *product_id, *id), data);
}

}  // namespace pos::handler
