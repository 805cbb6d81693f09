/*
 * Defines the two boundaries of the payment-method service and the class that joins them. Handlers
 * call an interface whose operations return envelopes; the implementation passes each call to a
 * processor interface that returns typed results or errors, and converts the outcome. Both sides
 * are abstract, so either can be replaced without touching the other. The context travels with
 * every call, since it identifies the caller.
 */
#pragma once
#include <vector>

#include "contract/payment_method_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the payment-method service needs from the processor. A method outside the caller's
// organization is answered as missing.
class PaymentMethodProcessor {
public:
    // Virtual, so that deleting an implementation through this interface runs its own destructor.
    virtual ~PaymentMethodProcessor() = default;
    // The service has already overwritten organization_id in `req` with the caller's, so an
    // implementation reached through it does not see the value from the body.
    virtual Result<contract::PaymentMethodResponse> CreatePaymentMethod(
        const Ctx& ctx, const contract::CreatePaymentMethodRequest& req) = 0;
    virtual Result<contract::PaymentMethodResponse> GetPaymentMethodByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<contract::ListPaymentMethodsResponse> ListPaymentMethods(
        const Ctx& ctx, const contract::ListPaymentMethodsRequest& req) = 0;
    virtual Result<contract::PaymentMethodResponse> UpdatePaymentMethod(
        const Ctx& ctx, const Uuid& id, const contract::UpdatePaymentMethodRequest& req) = 0;
    // Success has no data to return; the service writes the confirmation message itself.
    virtual Status DeletePaymentMethod(const Ctx& ctx, const Uuid& id) = 0;
    // Gives a bare vector rather than a ListPaymentMethodsResponse, and the service serializes it
    // as it stands, so the payload differs in shape from ListPaymentMethods.
    virtual Result<std::vector<contract::PaymentMethodResponse>> GetActivePaymentMethodsByOrganization(
        const Ctx& ctx, const Uuid& organization_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Answers are ready envelopes: success with the payload, or one error with the operation's code.
class PaymentMethodService {
public:
    virtual ~PaymentMethodService() = default;
    virtual contract::Response CreatePaymentMethod(const Ctx& ctx,
                                                   const contract::CreatePaymentMethodRequest& req) = 0;
    virtual contract::Response GetPaymentMethodByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response ListPaymentMethods(const Ctx& ctx,
                                                  const contract::ListPaymentMethodsRequest& req) = 0;
    virtual contract::Response UpdatePaymentMethod(const Ctx& ctx, const Uuid& id,
                                                   const contract::UpdatePaymentMethodRequest& req) = 0;
    virtual contract::Response DeletePaymentMethod(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response GetActivePaymentMethodsByOrganization(const Ctx& ctx,
                                                                     const Uuid& organization_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class PaymentMethodServiceImpl final : public handler::PaymentMethodService {
public:
    // `explicit` keeps a processor from converting silently into a service.
    explicit PaymentMethodServiceImpl(PaymentMethodProcessor& methods) : methods_(methods) {}
    contract::Response CreatePaymentMethod(const Ctx& ctx,
                                           const contract::CreatePaymentMethodRequest& req) override;
    contract::Response GetPaymentMethodByID(const Ctx& ctx, const Uuid& id) override;
    contract::Response ListPaymentMethods(const Ctx& ctx,
                                          const contract::ListPaymentMethodsRequest& req) override;
    contract::Response UpdatePaymentMethod(const Ctx& ctx, const Uuid& id,
                                           const contract::UpdatePaymentMethodRequest& req) override;
    contract::Response DeletePaymentMethod(const Ctx& ctx, const Uuid& id) override;
    contract::Response GetActivePaymentMethodsByOrganization(const Ctx& ctx,
                                                             const Uuid& organization_id) override;

private:
    // Not owned: the processor must outlive this object. As a reference it is bound once, at
    // construction, and cannot be null or reseated.
    PaymentMethodProcessor& methods_;
};

}  // namespace pos::service
