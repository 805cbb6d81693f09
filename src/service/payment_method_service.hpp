#pragma once
#include <vector>

#include "contract/payment_method_contract.hpp"
#include "contract/response.hpp"
#include "models/payment_method_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the payment-method service needs from the processor. `scope` is the caller's
// organization: a method outside it is answered as missing.
class PaymentMethodProcessor {
public:
    virtual ~PaymentMethodProcessor() = default;
    virtual Result<models::PaymentMethodResponse> CreatePaymentMethod(
        const models::CreatePaymentMethodRequest& req) = 0;
    virtual Result<models::PaymentMethodResponse> GetPaymentMethodByID(const Uuid& scope, const Uuid& id) = 0;
    virtual Result<models::ListPaymentMethodsResponse> ListPaymentMethods(
        const models::ListPaymentMethodsRequest& req) = 0;
    virtual Result<models::PaymentMethodResponse> UpdatePaymentMethod(
        const Uuid& scope, const Uuid& id, const models::UpdatePaymentMethodRequest& req) = 0;
    virtual Status DeletePaymentMethod(const Uuid& scope, const Uuid& id) = 0;
    virtual Result<std::vector<models::PaymentMethodResponse>> GetActivePaymentMethodsByOrganization(
        const Uuid& organization_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Answers are ready envelopes: success with the payload, or one error with the operation's code.
class PaymentMethodService {
public:
    virtual ~PaymentMethodService() = default;
    virtual contract::Response CreatePaymentMethod(const Uuid& scope,
                                                   const contract::CreatePaymentMethodRequest& req) = 0;
    virtual contract::Response GetPaymentMethodByID(const Uuid& scope, const Uuid& id) = 0;
    virtual contract::Response ListPaymentMethods(const Uuid& scope,
                                                  const contract::ListPaymentMethodsRequest& req) = 0;
    virtual contract::Response UpdatePaymentMethod(const Uuid& scope, const Uuid& id,
                                                   const contract::UpdatePaymentMethodRequest& req) = 0;
    virtual contract::Response DeletePaymentMethod(const Uuid& scope, const Uuid& id) = 0;
    virtual contract::Response GetActivePaymentMethodsByOrganization(const Uuid& organization_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class PaymentMethodServiceImpl final : public handler::PaymentMethodService {
public:
    explicit PaymentMethodServiceImpl(PaymentMethodProcessor& methods) : methods_(methods) {}
    contract::Response CreatePaymentMethod(const Uuid& scope,
                                           const contract::CreatePaymentMethodRequest& req) override;
    contract::Response GetPaymentMethodByID(const Uuid& scope, const Uuid& id) override;
    contract::Response ListPaymentMethods(const Uuid& scope,
                                          const contract::ListPaymentMethodsRequest& req) override;
    contract::Response UpdatePaymentMethod(const Uuid& scope, const Uuid& id,
                                           const contract::UpdatePaymentMethodRequest& req) override;
    contract::Response DeletePaymentMethod(const Uuid& scope, const Uuid& id) override;
    contract::Response GetActivePaymentMethodsByOrganization(const Uuid& organization_id) override;

private:
    PaymentMethodProcessor& methods_;
};

}  // namespace pos::service
