#pragma once
#include "db/pool.hpp"
#include "processor/order_repository.hpp"

namespace pos::repository {

class PaymentRepositoryImpl final : public processor::PaymentRepository {
public:
    explicit PaymentRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Payment& payment) override;
    Result<entities::Payment> GetByID(const Uuid& id) override;
    Result<entities::Payment> GetByIDForUpdate(const Uuid& id) override;
    Result<std::vector<entities::Payment>> GetByOrderID(const Uuid& order_id) override;
    Status Update(entities::Payment& payment) override;
    Status Delete(const Uuid& id) override;
    Status RefundPayment(const Uuid& id, double amount, const std::string& reason,
                         const Uuid& refunded_by) override;
    Status UpdateStatus(const Uuid& id, const std::string& status) override;
    Result<double> GetTotalPaidByOrderID(const Uuid& order_id) override;
    Result<double> GetTakenByOrderID(const Uuid& order_id) override;

private:
    // Payments matching `w` (conditions on payments) with methods and allocations, in one round trip.
    Result<std::vector<entities::Payment>> FindWithRelations(const db::Where& w);
    db::Pool& db_;
};

}  // namespace pos::repository
