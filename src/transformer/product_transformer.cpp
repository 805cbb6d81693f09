#include "transformer/product_transformer.hpp"

#include <type_traits>
#include <utility>

namespace pos::transformer {

models::CreateProductRequest CreateProductRequestToModel(const contract::CreateProductRequest& req,
                                                         const Uuid& organization_id) {
    models::CreateProductRequest m;
    m.organization_id = organization_id;
    m.category_id = req.category_id;
    m.sku = req.sku;
    m.name = req.name;
    m.description = req.description;
    m.price = req.price;
    m.cost = req.cost.value_or(0);
    m.business_type = req.business_type.value_or("restaurant");
    m.metadata = req.metadata && req.metadata->is_object() ? *req.metadata : Json::object();
    if (req.image) m.metadata["image"] = *req.image;
    m.variants.reserve(req.variants.size());
    for (const auto& v : req.variants) {
        models::CreateProductVariantRequest mv;
        mv.name = v.name;
        mv.price_modifier = v.price_modifier;
        mv.cost = v.cost;
        mv.metadata = v.metadata && v.metadata->is_object() ? *v.metadata : Json::object();
        m.variants.push_back(std::move(mv));
    }
    m.initial_stock = req.initial_stock.value_or(0);
    m.reorder_level = req.reorder_level.value_or(0);
    m.create_inventory = req.create_inventory;
    return m;
}

namespace {

// Copies from an lvalue, moves from an rvalue.
template <class V>
contract::ProductVariantResponse VariantResponse(V&& m) {
    contract::ProductVariantResponse r;
    r.id = m.id;
    r.product_id = m.product_id;
    r.name = std::forward<V>(m).name;
    r.price_modifier = m.price_modifier;
    r.cost = m.cost;
    r.metadata = std::forward<V>(m).metadata;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    return r;
}

template <class P>
contract::ProductResponse ToProductResponse(P&& m) {
    contract::ProductResponse r;
    r.id = m.id;
    r.organization_id = m.organization_id;
    r.category_id = m.category_id;
    r.sku = std::forward<P>(m).sku;
    r.name = std::forward<P>(m).name;
    r.description = std::forward<P>(m).description;
    r.price = m.price;
    r.cost = m.cost;
    r.business_type = std::forward<P>(m).business_type;
    r.metadata = std::forward<P>(m).metadata;
    r.is_active = m.is_active;
    r.created_at = m.created_at;
    r.updated_at = m.updated_at;
    r.variants.reserve(m.variants.size());
    for (auto& v : m.variants) {
        if constexpr (std::is_rvalue_reference_v<P&&>)
            r.variants.push_back(VariantResponse(std::move(v)));
        else
            r.variants.push_back(VariantResponse(v));
    }
    return r;
}

}  // namespace

contract::ProductVariantResponse ProductVariantModelToResponse(const models::ProductVariantResponse& m) {
    return VariantResponse(m);
}

contract::ProductResponse ProductModelResponseToResponse(const models::ProductResponse& m) {
    return ToProductResponse(m);
}

contract::ProductResponse ProductModelResponseToResponse(models::ProductResponse&& m) {
    return ToProductResponse(std::move(m));
}

std::vector<contract::ProductResponse> ProductsToResponses(const std::vector<models::ProductResponse>& products) {
    std::vector<contract::ProductResponse> out;
    out.reserve(products.size());
    for (const auto& p : products) out.push_back(ToProductResponse(p));
    return out;
}

std::vector<contract::ProductResponse> ProductsToResponses(std::vector<models::ProductResponse>&& products) {
    std::vector<contract::ProductResponse> out;
    out.reserve(products.size());
    for (auto& p : products) out.push_back(ToProductResponse(std::move(p)));
    return out;
}

}  // namespace pos::transformer
