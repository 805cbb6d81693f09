/*
 * Serves the category routes by turning HTTP input into contract requests for the
 * CategoryProcessor. A handler builds an Answer from its Op constant, reads the path id, body or
 * query, runs the validator where there is a request to check, and hands the processor's result to
 * the Answer. Any step that yields nothing ends the handler before the processor is called.
 */
#include "handler/category_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "CategoryHandler";
constexpr std::string_view kEntity = "category_service";
// The operation's own failures answer 900 with the service's entity, as they always have.
constexpr Op Envelope(std::string_view method, std::string_view failure, std::string_view success) {
    // The values fill Op by position, so their order must follow its fields. For kGet the method
    // is "GetCategory", the code kCodeInternal and the entity "category_service".
    return {kHandler, method, Family::Envelope, constants::kCodeInternal, kEntity, failure, success};
}

constexpr Op kCreate =
    Envelope("CreateCategory", "Failed to create category from service", "Successfully created category");
constexpr Op kList =
    Envelope("ListCategories", "Failed to list categories from service", "Successfully listed categories");
constexpr Op kGet =
    Envelope("GetCategory", "Failed to get category from service", "Successfully retrieved category");
constexpr Op kUpdate =
    Envelope("UpdateCategory", "Failed to update category from service", "Successfully updated category");
constexpr Op kDelete =
    Envelope("DeleteCategory", "Failed to delete category from service", "Successfully deleted category");

// Fixes the parameter name and message for the routes with "/:id"; callers return at once on
// nullopt.
std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid category ID"); }

}  // namespace

void CategoryHandler::Mount(app::Wire& w) {
    auto& categories = w.Own<processor::CategoryProcessor>(w.db);
    auto* h = &w.Own<CategoryHandler>(categories);
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Two groups share one path and differ only in their guard: writes need admin_or_manager,
        // reads need till. A new route gets its access rule from the group it is added to.
        auto managed = r.authed.Group("/categories", {r.admin_or_manager});
        auto till = r.authed.Group("/categories", {r.till});
        managed.POST("", Op(h, &CategoryHandler::CreateCategory));
        till.GET("", Op(h, &CategoryHandler::ListCategories));
        till.GET("/:id", Op(h, &CategoryHandler::GetCategory));
        managed.PUT("/:id", Op(h, &CategoryHandler::UpdateCategory));
        managed.DELETE("/:id", Op(h, &CategoryHandler::DeleteCategory));
    });
}

void CategoryHandler::CreateCategory(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateCategoryRequest>();
    // The order matters: *req may be read only once Bind has given a value, and || stops before
    // the validator otherwise.
    if (!req || !a.Check(validator_.ValidateCreateCategoryRequest(*req))) return;
    a(categories_.CreateCategory(a.ctx(), *req));
}

void CategoryHandler::ListCategories(http::Context& c) {
    Answer a(c, kList);
    contract::ListCategoriesRequest req;
    ReadPage(c, req);
    req.search = c.Query("search");
    req.business_type = c.Query("business_type");
    // The filter is set only when the text parses as a UUID; absent or malformed text leaves the
    // field at its default, and the validator then sees the request without it.
    if (auto org = Uuid::Parse(c.Query("organization_id"))) req.organization_id = *org;
    if (!a.Check(validator_.ValidateListCategoriesRequest(req))) return;
    a(categories_.ListCategories(a.ctx(), req));
}

void CategoryHandler::GetCategory(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(categories_.GetCategoryByID(a.ctx(), *id));
}

void CategoryHandler::UpdateCategory(http::Context& c) {
    Answer a(c, kUpdate);
    // The id is settled before the body is bound, so a request with both wrong is answered for its
    // id.
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateCategoryRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateUpdateCategoryRequest(*req))) return;
    a(categories_.UpdateCategory(a.ctx(), *id, *req));
}

void CategoryHandler::DeleteCategory(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    OrderedJson data = OrderedJson::object();
    data["message"] = "Category deleted successfully";
    // The message object is passed beside the processor's result, as the deletion's answer data.
    a(categories_.DeleteCategory(a.ctx(), *id), data);
}

}  // namespace pos::handler
