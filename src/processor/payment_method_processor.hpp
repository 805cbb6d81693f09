/*
 * Declares the payment-method processor that the service layer calls through its interface.
 * Operations on a single id share Load for the lookup and organization check, and writes that set
 * a name share CheckNameFree. The class keeps no data of its own besides references to the pool
 * and the repository.
 */
#pragma once
#include "db/pool.hpp"
#include "processor/payment_method_repository.hpp"
#include "service/payment_method_service.hpp"

namespace pos::processor {

class PaymentMethodProcessorImpl final : public service::PaymentMethodProcessor {
public:
    // Both arguments are kept by reference and must outlive the processor. The pool is needed for
    // the transaction around updates.
    PaymentMethodProcessorImpl(db::Pool& db, PaymentMethodRepository& methods) : db_(db), methods_(methods) {}
    Result<entities::PaymentMethod> CreatePaymentMethod(
        const Ctx& ctx, const contract::CreatePaymentMethodRequest& req) override;
    Result<entities::PaymentMethod> GetPaymentMethodByID(const Ctx& ctx, const Uuid& id) override;
    Result<contract::ListPaymentMethodsResponse> ListPaymentMethods(
        const Ctx& ctx, const contract::ListPaymentMethodsRequest& req) override;
    Result<entities::PaymentMethod> UpdatePaymentMethod(
        const Ctx& ctx, const Uuid& id, const contract::UpdatePaymentMethodRequest& req) override;
    Status DeletePaymentMethod(const Ctx& ctx, const Uuid& id) override;
    Result<std::vector<entities::PaymentMethod>> GetActivePaymentMethodsByOrganization(
        const Ctx& ctx, const Uuid& organization_id) override;

private:
    // The stored method, or "payment method not found: ..." (also for another organization's).
    Result<entities::PaymentMethod> Load(const Ctx& ctx, const Uuid& id, bool lock = false);
    // Fails when the name is taken in the organization; exclude_id names a row to ignore, or
    // nullopt for none.
    Status CheckNameFree(const std::string& name, const std::optional<Uuid>& exclude_id,
                         const Uuid& organization_id);
    db::Pool& db_;
    PaymentMethodRepository& methods_;
};

}  // namespace pos::processor
