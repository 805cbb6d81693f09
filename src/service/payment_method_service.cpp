/*
 * Turns payment-method operations into finished response envelopes by forwarding each one to the
 * injected processor. A success carries the result as raw JSON; a failure carries the processor's
 * message under a code chosen per operation. Create and list first replace the organization in a
 * copy of the request with the caller's own. No state is kept between calls.
 */
#include "service/payment_method_service.hpp"

namespace pos::service {
namespace {

constexpr const char* kEntity = "payment_method";

contract::Response Failed(std::string_view code, const Error& e) {
    return contract::ErrorEnvelope(std::string(code), kEntity, e.Message());
}

// The error check must come first: `*r` may be read only when the Result holds a value. `code`
// matters on failure alone.
template <class T>
contract::Response Answer(const Result<T>& r, std::string_view code) {
    if (!r) return Failed(code, r.error());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response PaymentMethodServiceImpl::CreatePaymentMethod(
    const Ctx& ctx, const contract::CreatePaymentMethodRequest& req) {
    auto scoped = req;
    scoped.organization_id = ctx.caller.OrganizationID;  // whatever the body names
    return Answer(methods_.CreatePaymentMethod(ctx, scoped), "PAYMENT_METHOD_CREATE_ERROR");
}

contract::Response PaymentMethodServiceImpl::GetPaymentMethodByID(const Ctx& ctx, const Uuid& id) {
    return Answer(methods_.GetPaymentMethodByID(ctx, id), "PAYMENT_METHOD_NOT_FOUND");
}

contract::Response PaymentMethodServiceImpl::ListPaymentMethods(
    const Ctx& ctx, const contract::ListPaymentMethodsRequest& req) {
    // `req` is const, so the organization is replaced in a copy; the other list criteria go
    // through as given.
    auto scoped = req;
    scoped.organization_id = ctx.caller.OrganizationID;
    return Answer(methods_.ListPaymentMethods(ctx, scoped), "PAYMENT_METHOD_LIST_ERROR");
}

contract::Response PaymentMethodServiceImpl::UpdatePaymentMethod(
    const Ctx& ctx, const Uuid& id, const contract::UpdatePaymentMethodRequest& req) {
    return Answer(methods_.UpdatePaymentMethod(ctx, id, req), "PAYMENT_METHOD_UPDATE_ERROR");
}

contract::Response PaymentMethodServiceImpl::DeletePaymentMethod(const Ctx& ctx, const Uuid& id) {
    // A Status has no payload to serialize, so Answer does not fit: failure returns early and the
    // success body is built by hand.
    if (auto ok = methods_.DeletePaymentMethod(ctx, id); !ok)
        return Failed("PAYMENT_METHOD_DELETE_ERROR", ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Payment method deleted successfully";
    return contract::Response::Success(std::move(data));
}

contract::Response PaymentMethodServiceImpl::GetActivePaymentMethodsByOrganization(
    const Ctx& ctx, const Uuid& organization_id) {
    return Answer(methods_.GetActivePaymentMethodsByOrganization(ctx, organization_id),
                  "PAYMENT_METHOD_LIST_ERROR");
}

}  // namespace pos::service
