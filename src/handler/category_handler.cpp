#include "handler/category_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/catalog_handler_support.hpp"
#include "util/parse.hpp"

namespace pos::handler {

using catalog::CheckFailed;
using catalog::PathUuid;
using catalog::Reply;
using catalog::RequestFailed;

void CategoryHandler::CreateCategory(http::Context& c) {
    constexpr std::string_view kMethod = "CategoryHandler::CreateCategory";
    auto info = http::FromRequestContext(c.values);
    auto req = binding::Bind<contract::CreateCategoryRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             req.error().Message());
    if (auto bad = validator_.ValidateCreateCategoryRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.CreateCategory(info, *req), kMethod, "Failed to create category from service",
          "Successfully created category");
}

void CategoryHandler::ListCategories(http::Context& c) {
    constexpr std::string_view kMethod = "CategoryHandler::ListCategories";
    auto info = http::FromRequestContext(c.values);
    contract::ListCategoriesRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.business_type = c.Query("business_type");
    if (auto org = Uuid::Parse(c.Query("organization_id"))) req.organization_id = *org;
    if (auto bad = validator_.ValidateListCategoriesRequest(req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.ListCategories(info, req), kMethod, "Failed to list categories from service",
          "Successfully listed categories");
}

void CategoryHandler::GetCategory(http::Context& c) {
    constexpr std::string_view kMethod = "CategoryHandler::GetCategory";
    auto id = PathUuid(c, "id", kMethod, "Invalid category ID");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetCategoryByID(info, *id), kMethod, "Failed to get category from service",
          "Successfully retrieved category");
}

void CategoryHandler::UpdateCategory(http::Context& c) {
    constexpr std::string_view kMethod = "CategoryHandler::UpdateCategory";
    auto id = PathUuid(c, "id", kMethod, "Invalid category ID");
    if (!id) return;
    auto req = binding::Bind<contract::UpdateCategoryRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             "Invalid request body");
    if (auto bad = validator_.ValidateUpdateCategoryRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.UpdateCategory(info, *id, *req), kMethod, "Failed to update category from service",
          "Successfully updated category");
}

void CategoryHandler::DeleteCategory(http::Context& c) {
    constexpr std::string_view kMethod = "CategoryHandler::DeleteCategory";
    auto id = PathUuid(c, "id", kMethod, "Invalid category ID");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.DeleteCategory(info, *id), kMethod, "Failed to delete category from service",
          "Successfully deleted category");
}

}  // namespace pos::handler
