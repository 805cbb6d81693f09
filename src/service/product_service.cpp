/*
 * Forwards product operations unchanged to the processor and wraps what comes back: a value
 * becomes a success envelope holding its JSON, an error becomes an envelope with the processor's
 * message. All failures share one internal code and one entity name, so only the message tells
 * them apart.
 */
#include "service/product_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "product_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

// One template serves single products and lists alike, as long as json::RawOf accepts the type;
// the value is read only once the error is ruled out.
template <class T>
contract::Response Answer(const Result<T>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response ProductServiceImpl::CreateProduct(const Ctx& ctx,
                                                     const contract::CreateProductRequest& req) {
    return Answer(products_.CreateProduct(ctx, req));
}

contract::Response ProductServiceImpl::ListProducts(const Ctx& ctx,
                                                    const contract::ListProductsRequest& req) {
    return Answer(products_.ListProducts(ctx, req));
}

contract::Response ProductServiceImpl::GetProductByID(const Ctx& ctx, const Uuid& id) {
    return Answer(products_.GetProductByID(ctx, id));
}

contract::Response ProductServiceImpl::UpdateProduct(const Ctx& ctx, const Uuid& id,
                                                     const contract::UpdateProductRequest& req) {
    return Answer(products_.UpdateProduct(ctx, id, req));
}

contract::Response ProductServiceImpl::DeleteProduct(const Ctx& ctx, const Uuid& id) {
    // `ok` lives only in this statement; past it the deletion has succeeded.
    if (auto ok = products_.DeleteProduct(ctx, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Product deleted successfully";
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service
