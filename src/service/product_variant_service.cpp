#include "service/product_variant_service.hpp"

#include "constants/error_codes.hpp"
#include "transformer/product_transformer.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "product_variant_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

contract::Response One(const Result<models::ProductVariantResponse>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(transformer::ProductVariantModelToResponse(*r).ToJson());
}

}  // namespace

contract::Response ProductVariantServiceImpl::CreateProductVariant(const http::ContextInfo& info,
                                                                   const contract::CreateProductVariantRequest& req) {
    models::CreateProductVariantRequest m;
    m.product_id = req.product_id;
    m.name = req.name;
    m.price_modifier = req.price_modifier;
    m.cost = req.cost;
    m.metadata = req.metadata && req.metadata->is_object() ? *req.metadata : Json::object();
    return One(variants_.CreateProductVariant(info.OrganizationID, m));
}

contract::Response ProductVariantServiceImpl::GetProductVariantByID(const http::ContextInfo& info,
                                                                    const Uuid& product_id, const Uuid& id) {
    return One(variants_.GetProductVariantByID(info.OrganizationID, product_id, id));
}

contract::Response ProductVariantServiceImpl::GetProductVariantsByProductID(const http::ContextInfo& info,
                                                                            const Uuid& product_id) {
    auto list = variants_.GetProductVariantsByProductID(info.OrganizationID, product_id);
    if (!list) return Failed(list.error());
    OrderedJson arr = OrderedJson::array();
    for (const auto& v : *list) arr.push_back(transformer::ProductVariantModelToResponse(v).ToJson());
    return contract::Response::Success(std::move(arr));
}

contract::Response ProductVariantServiceImpl::UpdateProductVariant(const http::ContextInfo& info,
                                                                   const Uuid& product_id, const Uuid& id,
                                                                   const contract::UpdateProductVariantRequest& req) {
    models::UpdateProductVariantRequest m{req.name, req.price_modifier, req.cost, req.metadata};
    return One(variants_.UpdateProductVariant(info.OrganizationID, product_id, id, m));
}

contract::Response ProductVariantServiceImpl::DeleteProductVariant(const http::ContextInfo& info,
                                                                   const Uuid& product_id, const Uuid& id) {
    if (auto ok = variants_.DeleteProductVariant(info.OrganizationID, product_id, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Product variant deleted successfully";
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service
