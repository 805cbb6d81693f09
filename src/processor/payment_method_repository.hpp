#pragma once
// What processors need from the payment_methods table (the payment-method processor, and the
// payment side, which reads the method a payment names).
#include <optional>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/payment_method.hpp"
#include "processor/tenant_repositories.hpp"
#include "util/error.hpp"

namespace pos::processor {

class PaymentMethodRepository {
public:
    virtual ~PaymentMethodRepository() = default;
    virtual Status Create(entities::PaymentMethod& method) = 0;
    virtual Result<entities::PaymentMethod> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::PaymentMethod> GetByIDForUpdate(const Uuid& id) = 0;
    virtual Result<std::vector<entities::PaymentMethod>> GetActiveByOrganizationID(
        const Uuid& organization_id) = 0;
    // "record not found" when the row is gone.
    virtual Status Update(entities::PaymentMethod& method) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Keys: "search" (name or processor, case-insensitive substring), and column names
    // compared for equality. Keys come from code, never from clients.
    virtual Result<ListResult<entities::PaymentMethod>> List(const db::Filters& filters, int64_t limit,
                                                             int64_t offset) = 0;
    virtual Result<bool> ExistsByName(const std::string& name, const std::optional<Uuid>& exclude_id,
                                      const Uuid& organization_id) = 0;
};

}  // namespace pos::processor
