#pragma once
// Order lines: written in batches, read with their products' names, and the refund and void
// bookkeeping. A line belongs to its order's organization: callers check the order
// (repository::Scoped<entities::Order>).
#include <optional>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "entities/order.hpp"

namespace pos::repository {

class OrderItemRepository {
public:
    explicit OrderItemRepository(db::Pool& db) : db_(db) {}
    // Several lines in one statement; run it in a transaction with what depends on it.
    Status CreateBatch(std::vector<entities::OrderItem>& items);
    Result<entities::OrderItem> GetByID(const Uuid& id);
    // With product and variant names, in the order they were added.
    Result<std::vector<entities::OrderItem>> GetByOrderID(const Uuid& order_id);
    // Its statement, to send with others, and the lines from its answer.
    static db::Statement ByOrderIDStatement(const Uuid& order_id);
    static Result<std::vector<entities::OrderItem>> LinesFrom(const Result<db::Rows>& found);
    // Adds the quantity and amount to what the line has refunded and recomputes its flags.
    Status RefundOrderItem(const Uuid& id, int64_t quantity, double amount, const std::string& reason,
                           const Uuid& refunded_by);
    // The same, for quantity x unit price, and the line becomes "cancelled".
    Status VoidOrderItem(const Uuid& id, int64_t quantity, const std::string& reason, const Uuid& voided_by);

private:
    // The bookkeeping refunds and voids share: read the line, add to what it has refunded. No
    // amount means quantity x unit price; `status` is written too when given.
    Status AddRefund(const Uuid& id, int64_t quantity, std::optional<double> amount,
                     const std::string& reason, const Uuid& by, std::optional<std::string_view> status);
    db::Pool& db_;
};

}  // namespace pos::repository
