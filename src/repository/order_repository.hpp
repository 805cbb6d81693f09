#pragma once
#include "db/pool.hpp"
#include "processor/order_repository.hpp"

namespace pos::repository {

class OrderRepositoryImpl final : public processor::OrderRepository {
public:
    explicit OrderRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::Order& order) override;
    Status CreateWithItems(entities::Order& order, std::vector<entities::OrderItem>& items,
                           entities::OrderEvent& created) override;
    Status CreateWithItemsAtCommit(entities::Order& order, std::vector<entities::OrderItem>& items,
                                   entities::OrderEvent& created,
                                   db::Pool::FailureWording on_failure) override;
    Result<entities::Order> GetByID(const Uuid& id) override;
    Result<entities::Order> GetByIDForUpdate(const Uuid& id) override;
    Result<entities::Order> GetWithRelations(const Uuid& id) override;
    Status Update(entities::Order& order) override;
    Status UpdateRecording(entities::Order& order, entities::OrderEvent& event) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::Order>> List(const db::Filters& filters, int64_t limit,
                                                        int64_t offset) override;
    Result<entities::Order> GetByOrderNumber(const std::string& order_number) override;
    Result<bool> ExistsByOrderNumber(const std::string& order_number) override;
    Status VoidOrder(const Uuid& id, const std::string& reason, const Uuid& voided_by) override;
    Status VoidOrderWithStatus(const Uuid& id, const std::string& status, const std::string& reason,
                               const Uuid& voided_by) override;
    Status RefundOrder(const Uuid& id, const std::string& reason, const Uuid& refunded_by) override;
    Status UpdatePaymentStatus(const Uuid& id, const std::string& payment_status) override;
    Status UpdateStatus(const Uuid& id, const std::string& status) override;
    Status UpdateStatuses(const Uuid& id, const std::string& status,
                          const std::string& payment_status) override;
    Result<std::string> GetNextOrderNumber(const Uuid& organization_id, const Uuid& outlet_id) override;

    // The next number of the given month's counter; GetNextOrderNumber passes the current one.
    Result<std::string> NextOrderNumberIn(const Uuid& organization_id, const Uuid& outlet_id, int year,
                                          int month);

private:
    db::Pool& db_;
};

}  // namespace pos::repository
