#include "service/category_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "category_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

contract::CategoryResponse ToContract(const models::CategoryResponse& m) {
    contract::CategoryResponse r;
    r.id = m.id;
    r.organization_id = m.organization_id;
    r.name = m.name;
    r.description = m.description;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    return r;
}

contract::Response One(const Result<models::CategoryResponse>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(ToContract(*r).ToJson());
}

}  // namespace

contract::Response CategoryServiceImpl::CreateCategory(const http::ContextInfo& info,
                                                       const contract::CreateCategoryRequest& req) {
    models::CreateCategoryRequest m;
    m.organization_id = info.OrganizationID;
    m.name = req.name;
    m.description = req.description;
    return One(categories_.CreateCategory(m));
}

contract::Response CategoryServiceImpl::ListCategories(const http::ContextInfo& info,
                                                       const contract::ListCategoriesRequest& req) {
    db::Filters filters{{"organization_id", db::P(info.OrganizationID)}};
    // Naming another organization narrows to nothing: both conditions must hold.
    if (req.organization_id && *req.organization_id != info.OrganizationID)
        filters.emplace_back("organization_id", db::P(*req.organization_id));
    if (!req.business_type.empty()) filters.emplace_back("business_type", db::P(req.business_type));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));

    auto list = categories_.ListCategories(filters, req.page, req.limit);
    if (!list) return Failed(list.error());
    contract::ListCategoriesResponse out;
    out.categories.reserve(list->first.size());
    for (const auto& c : list->first) out.categories.push_back(ToContract(c));
    out.total_count = list->second;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = (out.total_count + req.limit - 1) / req.limit;
    return contract::Response::Success(out.ToJson());
}

contract::Response CategoryServiceImpl::GetCategoryByID(const http::ContextInfo& info, const Uuid& id) {
    return One(categories_.GetCategoryByID(info.OrganizationID, id));
}

contract::Response CategoryServiceImpl::UpdateCategory(const http::ContextInfo& info, const Uuid& id,
                                                       const contract::UpdateCategoryRequest& req) {
    // business type and metadata of the request are not stored
    models::UpdateCategoryRequest m;
    m.name = req.name;
    m.description = req.description;
    return One(categories_.UpdateCategory(info.OrganizationID, id, m));
}

contract::Response CategoryServiceImpl::DeleteCategory(const http::ContextInfo& info, const Uuid& id) {
    if (auto ok = categories_.DeleteCategory(info.OrganizationID, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Category deleted successfully";
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service
