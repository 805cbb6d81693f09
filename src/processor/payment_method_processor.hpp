#pragma once
#include "processor/payment_method_repository.hpp"
#include "service/payment_method_service.hpp"

namespace pos::processor {

models::PaymentMethodResponse ToPaymentMethodModel(const entities::PaymentMethod& m);

class PaymentMethodProcessorImpl final : public service::PaymentMethodProcessor {
public:
    explicit PaymentMethodProcessorImpl(PaymentMethodRepository& methods) : methods_(methods) {}

    Result<models::PaymentMethodResponse> CreatePaymentMethod(
        const models::CreatePaymentMethodRequest& req) override;
    Result<models::PaymentMethodResponse> GetPaymentMethodByID(const Uuid& scope, const Uuid& id) override;
    Result<models::ListPaymentMethodsResponse> ListPaymentMethods(
        const models::ListPaymentMethodsRequest& req) override;
    Result<models::PaymentMethodResponse> UpdatePaymentMethod(
        const Uuid& scope, const Uuid& id, const models::UpdatePaymentMethodRequest& req) override;
    Status DeletePaymentMethod(const Uuid& scope, const Uuid& id) override;
    Result<std::vector<models::PaymentMethodResponse>> GetActivePaymentMethodsByOrganization(
        const Uuid& organization_id) override;

private:
    // The stored method, or "payment method not found: ..." (also for another organization's).
    Result<entities::PaymentMethod> Load(const Uuid& scope, const Uuid& id);
    Status CheckNameFree(const std::string& name, const std::optional<Uuid>& exclude_id,
                         const Uuid& organization_id);

    PaymentMethodRepository& methods_;
};

}  // namespace pos::processor
