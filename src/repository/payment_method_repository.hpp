/*
 * Declares the database-backed form of the processor's payment method interface, so code there can
 * work with the interface alone. Calls go to the pool given at construction, and the class keeps
 * no other state.
 */
#pragma once
#include "db/pool.hpp"
#include "processor/payment_method_repository.hpp"

namespace pos::repository {

class PaymentMethodRepositoryImpl final : public processor::PaymentMethodRepository {
public:
    explicit PaymentMethodRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::PaymentMethod& method) override;
    Result<entities::PaymentMethod> GetByID(const Uuid& id) override;
    Result<entities::PaymentMethod> GetByIDForUpdate(const Uuid& id) override;
    Result<std::vector<entities::PaymentMethod>> GetActiveByOrganizationID(
        const Uuid& organization_id) override;
    Status Update(entities::PaymentMethod& method) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::PaymentMethod>> List(const db::Filters& filters, int64_t limit,
                                                                int64_t offset) override;
    Result<bool> ExistsByName(const std::string& name, const std::optional<Uuid>& exclude_id,
                              const Uuid& organization_id) override;

private:
    // Held by reference and not owned, so the pool must outlive this object.
    db::Pool& db_;
};

}  // namespace pos::repository
