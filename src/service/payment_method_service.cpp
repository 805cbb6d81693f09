#include "service/payment_method_service.hpp"

#include "mappers/payment_method_mapper.hpp"

namespace pos::service {
namespace {

constexpr const char* kEntity = "payment_method";

contract::Response Failed(std::string_view code, const Error& e) {
    return contract::ErrorEnvelope(std::string(code), kEntity, e.Message());
}

contract::Response One(Result<models::PaymentMethodResponse> r, std::string_view code) {
    if (!r) return Failed(code, r.error());
    return contract::Response::Success(mappers::PaymentMethodResponseToContract(*r).ToJson());
}

}  // namespace

contract::Response PaymentMethodServiceImpl::CreatePaymentMethod(
    const Uuid& scope, const contract::CreatePaymentMethodRequest& req) {
    // The caller's organization, whatever the body names.
    models::CreatePaymentMethodRequest m{scope,         req.name,          req.type,
                                         req.processor, req.configuration, req.is_active};
    return One(methods_.CreatePaymentMethod(m), "PAYMENT_METHOD_CREATE_ERROR");
}

contract::Response PaymentMethodServiceImpl::GetPaymentMethodByID(const Uuid& scope, const Uuid& id) {
    return One(methods_.GetPaymentMethodByID(scope, id), "PAYMENT_METHOD_NOT_FOUND");
}

contract::Response PaymentMethodServiceImpl::ListPaymentMethods(
    const Uuid& scope, const contract::ListPaymentMethodsRequest& req) {
    models::ListPaymentMethodsRequest m{scope, req.type, req.is_active, req.search, req.page, req.limit};
    auto list = methods_.ListPaymentMethods(m);
    if (!list) return Failed("PAYMENT_METHOD_LIST_ERROR", list.error());
    return contract::Response::Success(mappers::ListPaymentMethodsResponseToContract(*list).ToJson());
}

contract::Response PaymentMethodServiceImpl::UpdatePaymentMethod(
    const Uuid& scope, const Uuid& id, const contract::UpdatePaymentMethodRequest& req) {
    models::UpdatePaymentMethodRequest m{req.name, req.type, req.processor, req.configuration, req.is_active};
    return One(methods_.UpdatePaymentMethod(scope, id, m), "PAYMENT_METHOD_UPDATE_ERROR");
}

contract::Response PaymentMethodServiceImpl::DeletePaymentMethod(const Uuid& scope, const Uuid& id) {
    if (auto ok = methods_.DeletePaymentMethod(scope, id); !ok)
        return Failed("PAYMENT_METHOD_DELETE_ERROR", ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Payment method deleted successfully";
    return contract::Response::Success(std::move(data));
}

contract::Response PaymentMethodServiceImpl::GetActivePaymentMethodsByOrganization(
    const Uuid& organization_id) {
    auto list = methods_.GetActivePaymentMethodsByOrganization(organization_id);
    if (!list) return Failed("PAYMENT_METHOD_LIST_ERROR", list.error());
    OrderedJson data = OrderedJson::array();
    for (const auto& m : *list) data.push_back(mappers::PaymentMethodResponseToContract(m).ToJson());
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service
