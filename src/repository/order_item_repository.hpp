#pragma once
#include "db/pool.hpp"
#include "processor/order_repository.hpp"

namespace pos::repository {

class OrderItemRepositoryImpl final : public processor::OrderItemRepository {
public:
    explicit OrderItemRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::OrderItem& item) override;
    Status CreateBatch(std::vector<entities::OrderItem>& items) override;
    Result<entities::OrderItem> GetByID(const Uuid& id) override;
    Result<std::vector<entities::OrderItem>> GetByOrderID(const Uuid& order_id) override;
    Status Update(entities::OrderItem& item) override;
    Status Delete(const Uuid& id) override;
    Status RefundOrderItem(const Uuid& id, int64_t quantity, double amount, const std::string& reason,
                           const Uuid& refunded_by) override;
    Status VoidOrderItem(const Uuid& id, int64_t quantity, const std::string& reason,
                         const Uuid& voided_by) override;
    Status UpdateStatus(const Uuid& id, const std::string& status) override;

private:
    // The bookkeeping refunds and voids share: read the line, add to what it has refunded. No
    // amount means quantity x unit price; `status` is written too when given.
    Status AddRefund(const Uuid& id, int64_t quantity, std::optional<double> amount,
                     const std::string& reason, const Uuid& by, std::optional<std::string_view> status);
    db::Pool& db_;
};

}  // namespace pos::repository
