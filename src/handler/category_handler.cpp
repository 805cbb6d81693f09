/*
 * Serves the category endpoints: each handler gathers its input, has it checked where there is a
 * body or a filter, and passes the service's finished envelope to Reply together with the log
 * texts for failure and success. The steps that bind a body or a path id answer their own
 * failures, so an empty result means return at once.
 */
#include "handler/category_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "CategoryHandler";

std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid category ID"); }

}  // namespace

void CategoryHandler::CreateCategory(http::Context& c) {
    Reply r(c, kHandler, "CreateCategory");
    auto req = r.Bind<contract::CreateCategoryRequest>();
    if (!req) return;
    // The service is reached only once the validator reports nothing; a returned value describes
    // the failure.
    if (auto bad = validator_.ValidateCreateCategoryRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.CreateCategory(r.ctx(), *req), "Failed to create category from service",
               "Successfully created category");
}

void CategoryHandler::ListCategories(http::Context& c) {
    Reply r(c, kHandler, "ListCategories");
    contract::ListCategoriesRequest req;
    // A page or limit that does not parse is not refused here: the request keeps its default, and
    // the validator sees that value.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.business_type = c.Query("business_type");
    // A malformed id is dropped the same way, so the list runs with the field's default instead of
    // answering an error.
    if (auto org = Uuid::Parse(c.Query("organization_id"))) req.organization_id = *org;
    if (auto bad = validator_.ValidateListCategoriesRequest(req)) return r.Invalid(*bad);
    r.Envelope(service_.ListCategories(r.ctx(), req), "Failed to list categories from service",
               "Successfully listed categories");
}

void CategoryHandler::GetCategory(http::Context& c) {
    Reply r(c, kHandler, "GetCategory");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.GetCategoryByID(r.ctx(), *id), "Failed to get category from service",
               "Successfully retrieved category");
}

void CategoryHandler::UpdateCategory(http::Context& c) {
    Reply r(c, kHandler, "UpdateCategory");
    // The id is checked before the body, so a request with both wrong is told about the id.
    auto id = PathID(r);
    if (!id) return;
    auto req = r.Bind<contract::UpdateCategoryRequest>("Invalid request body");
    if (!req) return;
    if (auto bad = validator_.ValidateUpdateCategoryRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.UpdateCategory(r.ctx(), *id, *req), "Failed to update category from service",
               "Successfully updated category");
}

void CategoryHandler::DeleteCategory(http::Context& c) {
    Reply r(c, kHandler, "DeleteCategory");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.DeleteCategory(r.ctx(), *id), "Failed to delete category from service",
               "Successfully deleted category");
}

}  // namespace pos::handler
