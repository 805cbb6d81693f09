/*
 * Turns the five product routes into calls on the product processor. Mount builds the processor
 * and the handler and registers the routes. Each request then makes an Answer for its operation,
 * reads and checks its input, and hands the processor's result to that Answer. A path id or body
 * that comes back empty has already been answered, so the method must return without writing
 * again.
 */
#include "handler/product_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "ProductHandler";
constexpr std::string_view kEntity = "product_service";
// The operation's own failures answer 900 with the service's entity, as they always have.
constexpr Op Envelope(std::string_view method, std::string_view failure, std::string_view success) {
    // Filled by position. The code and entity are the same for all five operations, so only the
    // method name and the two texts tell them apart.
    return {kHandler, method, Family::Envelope, constants::kCodeInternal, kEntity, failure, success};
}

constexpr Op kCreate =
    Envelope("CreateProduct", "Failed to create product from service", "Successfully created product");
constexpr Op kList =
    Envelope("ListProducts", "Failed to list products from service", "Successfully listed products");
constexpr Op kGet =
    Envelope("GetProduct", "Failed to get product from service", "Successfully retrieved product");
constexpr Op kUpdate =
    Envelope("UpdateProduct", "Failed to update product from service", "Successfully updated product");
constexpr Op kDelete =
    Envelope("DeleteProduct", "Failed to delete product from service", "Successfully deleted product");

std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid product ID"); }

}  // namespace

void ProductHandler::Mount(app::Wire& w) {
    auto& products = w.Own<processor::ProductProcessor>(w.db);
    auto* h = &w.Own<ProductHandler>(products);
    // The routes keep a plain pointer to the handler, so it must outlive them. Inside this lambda
    // Op means http::Op, which binds a method, and not the Op type of the constants above.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Both groups share one path and differ only in their guard: the two reads take till, the
        // three writes admin_or_manager.
        auto managed = r.authed.Group("/products", {r.admin_or_manager});
        auto till = r.authed.Group("/products", {r.till});
        managed.POST("", Op(h, &ProductHandler::CreateProduct));
        till.GET("", Op(h, &ProductHandler::ListProducts));
        till.GET("/:id", Op(h, &ProductHandler::GetProduct));
        managed.PUT("/:id", Op(h, &ProductHandler::UpdateProduct));
        managed.DELETE("/:id", Op(h, &ProductHandler::DeleteProduct));
    });
}

void ProductHandler::CreateProduct(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateProductRequest>();
    // The order of the two tests matters: req may be dereferenced only once Bind has produced a
    // value.
    if (!req || !a.Check(validator_.ValidateCreateProductRequest(*req))) return;
    a(products_.CreateProduct(a.ctx(), *req));
}

void ProductHandler::ListProducts(http::Context& c) {
    Answer a(c, kList);
    contract::ListProductsRequest req;
    ReadPage(c, req);
    req.search = c.Query("search");
    req.business_type = c.Query("business_type");
    // A filter that does not parse is dropped, not refused: is_active=maybe lists as if the
    // parameter were absent.
    if (auto v = Uuid::Parse(c.Query("organization_id"))) req.organization_id = *v;
    if (auto v = Uuid::Parse(c.Query("category_id"))) req.category_id = *v;
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto v = util::ParseFloat(c.Query("min_price"))) req.min_price = *v;
    if (auto v = util::ParseFloat(c.Query("max_price"))) req.max_price = *v;
    if (!a.Check(validator_.ValidateListProductsRequest(req))) return;
    a(products_.ListProducts(a.ctx(), req));
}

void ProductHandler::GetProduct(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(products_.GetProductByID(a.ctx(), *id));
}

void ProductHandler::UpdateProduct(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateProductRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateUpdateProductRequest(*req))) return;
    a(products_.UpdateProduct(a.ctx(), *id, *req));
}

void ProductHandler::DeleteProduct(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    OrderedJson data = OrderedJson::object();
    data["message"] = "Product deleted successfully";
    a(products_.DeleteProduct(a.ctx(), *id), data);
}

}  // namespace pos::handler
