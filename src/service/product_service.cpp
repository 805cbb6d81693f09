#include "service/product_service.hpp"

#include "constants/error_codes.hpp"
#include "transformer/product_transformer.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "product_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

contract::Response One(Result<models::ProductResponse>&& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(transformer::ProductModelResponseToResponse(std::move(*r)).ToJson());
}

}  // namespace

contract::Response ProductServiceImpl::CreateProduct(const http::ContextInfo& info,
                                                     const contract::CreateProductRequest& req) {
    return One(products_.CreateProduct(transformer::CreateProductRequestToModel(req, info.OrganizationID)));
}

contract::Response ProductServiceImpl::ListProducts(const http::ContextInfo& info,
                                                    const contract::ListProductsRequest& req) {
    db::Filters filters{{"organization_id", db::P(info.OrganizationID)}};
    // Naming another organization narrows to nothing: both conditions must hold.
    if (req.organization_id && *req.organization_id != info.OrganizationID)
        filters.emplace_back("organization_id", db::P(*req.organization_id));
    if (req.category_id) filters.emplace_back("category_id", db::P(*req.category_id));
    if (!req.business_type.empty()) filters.emplace_back("business_type", db::P(req.business_type));
    if (req.is_active) filters.emplace_back("is_active", db::P(*req.is_active));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));
    if (req.min_price) filters.emplace_back("price_min", db::P(*req.min_price));
    if (req.max_price) filters.emplace_back("price_max", db::P(*req.max_price));

    auto list = products_.ListProducts(filters, req.page, req.limit);
    if (!list) return Failed(list.error());
    contract::ListProductsResponse out;
    out.products = transformer::ProductsToResponses(std::move(list->first));
    out.total_count = list->second;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = (out.total_count + req.limit - 1) / req.limit;
    return contract::Response::Success(out.ToJson());
}

contract::Response ProductServiceImpl::GetProductByID(const http::ContextInfo& info, const Uuid& id) {
    return One(products_.GetProductByID(info.OrganizationID, id));
}

contract::Response ProductServiceImpl::UpdateProduct(const http::ContextInfo& info, const Uuid& id,
                                                     const contract::UpdateProductRequest& req) {
    models::UpdateProductRequest m;
    m.category_id = req.category_id;
    m.sku = req.sku;
    m.name = req.name;
    m.description = req.description;
    m.price = req.price;
    m.cost = req.cost;
    m.is_active = req.is_active;
    m.reorder_level = req.reorder_level;
    m.metadata = req.metadata && req.metadata->is_object() ? *req.metadata : Json::object();
    if (req.image) m.metadata["image"] = *req.image;
    return One(products_.UpdateProduct(info.OrganizationID, id, m));
}

contract::Response ProductServiceImpl::DeleteProduct(const http::ContextInfo& info, const Uuid& id) {
    if (auto ok = products_.DeleteProduct(info.OrganizationID, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Product deleted successfully";
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service
