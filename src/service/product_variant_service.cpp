/*
 * Passes product-variant operations to the processor and turns the outcome into an envelope, with
 * the value as JSON on success and the processor's message under the common internal code on
 * failure. Apart from creation, the operations carry the product's id along, and it is handed on
 * untouched: whether a variant belongs to that product is decided by the processor, not here.
 */
#include "service/product_variant_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "product_variant_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

// Handles a single variant and a vector of them the same way; an empty vector is still a value, so
// it is answered as success.
template <class T>
contract::Response Answer(const Result<T>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response ProductVariantServiceImpl::CreateProductVariant(
    const Ctx& ctx, const contract::CreateProductVariantRequest& req) {
    return Answer(variants_.CreateProductVariant(ctx, req));
}

contract::Response ProductVariantServiceImpl::GetProductVariantByID(const Ctx& ctx, const Uuid& product_id,
                                                                    const Uuid& id) {
    return Answer(variants_.GetProductVariantByID(ctx, product_id, id));
}

contract::Response ProductVariantServiceImpl::GetProductVariantsByProductID(const Ctx& ctx,
                                                                            const Uuid& product_id) {
    return Answer(variants_.GetProductVariantsByProductID(ctx, product_id));
}

contract::Response ProductVariantServiceImpl::UpdateProductVariant(
    const Ctx& ctx, const Uuid& product_id, const Uuid& id,
    const contract::UpdateProductVariantRequest& req) {
    return Answer(variants_.UpdateProductVariant(ctx, product_id, id, req));
}

contract::Response ProductVariantServiceImpl::DeleteProductVariant(const Ctx& ctx, const Uuid& product_id,
                                                                   const Uuid& id) {
    // The confirmation below is reached only when the processor reports success, because a failed
    // Status returns here.
    if (auto ok = variants_.DeleteProductVariant(ctx, product_id, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Product variant deleted successfully";
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service
