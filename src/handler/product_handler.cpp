/*
 * Answers the product endpoints. Each operation gathers its input, stops at the first part that
 * cannot be used, and passes the service's result to Envelope with one text for failure and one
 * for success. Create, list and update go through the validator just before the service; get and
 * delete need only the path id.
 */
#include "handler/product_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "ProductHandler";

// Gives get, update and delete the same refusal text for a bad id.
std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid product ID"); }

}  // namespace

void ProductHandler::CreateProduct(http::Context& c) {
    Reply r(c, kHandler, "CreateProduct");
    auto req = r.Bind<contract::CreateProductRequest>();
    if (!req) return;
    // The validator is handed a pointer to the bound request itself, the same object the service
    // receives next.
    if (auto bad = validator_.ValidateCreateProductRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.CreateProduct(r.ctx(), *req), "Failed to create product from service",
               "Successfully created product");
}

void ProductHandler::ListProducts(http::Context& c) {
    Reply r(c, kHandler, "ListProducts");
    contract::ListProductsRequest req;
    // Numbers, ids and flags are set only when their text parses; otherwise the field keeps its
    // initial value and the listing goes on. With page=3 and category_id=abc, req.page becomes 3
    // and req.category_id is untouched.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    // These two are assigned unconditionally, so an empty text reaches the validator as an empty
    // string.
    req.search = c.Query("search");
    req.business_type = c.Query("business_type");
    if (auto v = Uuid::Parse(c.Query("organization_id"))) req.organization_id = *v;
    if (auto v = Uuid::Parse(c.Query("category_id"))) req.category_id = *v;
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    // A bound of 0 counts as given, since the test is on the parse and not on the number.
    if (auto v = util::ParseFloat(c.Query("min_price"))) req.min_price = *v;
    if (auto v = util::ParseFloat(c.Query("max_price"))) req.max_price = *v;
    if (auto bad = validator_.ValidateListProductsRequest(req)) return r.Invalid(*bad);
    r.Envelope(service_.ListProducts(r.ctx(), req), "Failed to list products from service",
               "Successfully listed products");
}

void ProductHandler::GetProduct(http::Context& c) {
    Reply r(c, kHandler, "GetProduct");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.GetProductByID(r.ctx(), *id), "Failed to get product from service",
               "Successfully retrieved product");
}

void ProductHandler::UpdateProduct(http::Context& c) {
    Reply r(c, kHandler, "UpdateProduct");
    auto id = PathID(r);
    if (!id) return;
    // The id is settled first; a body is bound only for a usable one.
    auto req = r.Bind<contract::UpdateProductRequest>("Invalid request body");
    if (!req) return;
    if (auto bad = validator_.ValidateUpdateProductRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.UpdateProduct(r.ctx(), *id, *req), "Failed to update product from service",
               "Successfully updated product");
}

void ProductHandler::DeleteProduct(http::Context& c) {
    Reply r(c, kHandler, "DeleteProduct");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.DeleteProduct(r.ctx(), *id), "Failed to delete product from service",
               "Successfully deleted product");
}

}  // namespace pos::handler
