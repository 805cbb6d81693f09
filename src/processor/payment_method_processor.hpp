/*
 * Declares create, read, list, update and delete for an organization's payment methods, plus an
 * unpaged read of the active ones. Each call takes the caller's context and reports failure
 * through its Result or Status. The class keeps only a reference to the pool, so the pool must
 * outlive it.
 */
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "contract/payment_method_contract.hpp"
#include "db/pool.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The organization's payment methods; another organization's are not found.
class PaymentMethodProcessor {
public:
    explicit PaymentMethodProcessor(db::Pool& db) : db_(db) {}
    Result<entities::PaymentMethod> CreatePaymentMethod(const Ctx& ctx,
                                                        const contract::CreatePaymentMethodRequest& req);
    Result<entities::PaymentMethod> GetPaymentMethodByID(const Ctx& ctx, const Uuid& id);
    Result<contract::ListPaymentMethodsResponse> ListPaymentMethods(
        const Ctx& ctx, const contract::ListPaymentMethodsRequest& req);
    Result<entities::PaymentMethod> UpdatePaymentMethod(const Ctx& ctx, const Uuid& id,
                                                        const contract::UpdatePaymentMethodRequest& req);
    Status DeletePaymentMethod(const Ctx& ctx, const Uuid& id);
    Result<std::vector<entities::PaymentMethod>> GetActivePaymentMethods(const Ctx& ctx);

private:
    // `exclude_id` leaves one row out of the comparison, so a method does not clash with its own
    // name.
    Status CheckNameFree(const Ctx& ctx, const std::string& name, const std::optional<Uuid>& exclude_id);
    db::Pool& db_;
};

}  // namespace pos::processor
