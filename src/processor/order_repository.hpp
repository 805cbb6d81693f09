#pragma once
// What processors need from the sales tables: orders, their lines, payments and the monthly
// order counters.
#include <optional>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/order.hpp"
#include "entities/order_event.hpp"
#include "processor/tenant_repositories.hpp"
#include "util/error.hpp"

namespace pos::processor {

class OrderRepository {
public:
    virtual ~OrderRepository() = default;
    // The order row only, without its lines.
    virtual Status Create(entities::Order& order) = 0;
    // The order row, its lines (given the order's id) and the history entry of its creation in one
    // statement, so stored together or not at all; refused for more lines than one statement takes.
    virtual Status CreateWithItems(entities::Order& order, std::vector<entities::OrderItem>& items,
                                   entities::OrderEvent& created) = 0;
    // The same statement, sent with the caller's transaction's COMMIT (see db::Pool::AtCommit);
    // refused, before anything is sent, where CreateWithItems would be.
    virtual Status CreateWithItemsAtCommit(entities::Order& order, std::vector<entities::OrderItem>& items,
                                           entities::OrderEvent& created,
                                           db::Pool::FailureWording on_failure) = 0;
    virtual Result<entities::Order> GetByID(const Uuid& id) = 0;
    // The row locked until the surrounding transaction ends.
    virtual Result<entities::Order> GetByIDForUpdate(const Uuid& id) = 0;
    // With its lines (each with its product's and variant's names) and its payments (each with
    // its method and allocations), read in one round trip.
    virtual Result<entities::Order> GetWithRelations(const Uuid& id) = 0;
    // "record not found" when the row is gone.
    virtual Status Update(entities::Order& order) = 0;
    // Update, with the history entry of the change written by the same statement; run it in a
    // transaction, which a failure rolls back.
    virtual Status UpdateRecording(entities::Order& order, entities::OrderEvent& event) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Keys: "date_from" and "date_to" (bounds on created_at, inclusive), "search" (order number,
    // case-insensitive substring), and column names compared for equality; keys come from code.
    // Newest first, with lines and payments (without allocations).
    virtual Result<ListResult<entities::Order>> List(const db::Filters& filters, int64_t limit,
                                                     int64_t offset) = 0;
    virtual Result<entities::Order> GetByOrderNumber(const std::string& order_number) = 0;
    virtual Result<bool> ExistsByOrderNumber(const std::string& order_number) = 0;
    virtual Status VoidOrder(const Uuid& id, const std::string& reason, const Uuid& voided_by) = 0;
    virtual Status VoidOrderWithStatus(const Uuid& id, const std::string& status, const std::string& reason,
                                       const Uuid& voided_by) = 0;
    virtual Status RefundOrder(const Uuid& id, const std::string& reason, const Uuid& refunded_by) = 0;
    virtual Status UpdatePaymentStatus(const Uuid& id, const std::string& payment_status) = 0;
    virtual Status UpdateStatus(const Uuid& id, const std::string& status) = 0;
    // Both statuses in one column update.
    virtual Status UpdateStatuses(const Uuid& id, const std::string& status,
                                  const std::string& payment_status) = 0;
    // "ORD/YYYYMM/NNNNNN" from the outlet's counter for the current month (server's local time).
    // Each number is handed out once, whatever runs concurrently, and stays spent.
    virtual Result<std::string> GetNextOrderNumber(const Uuid& organization_id, const Uuid& outlet_id) = 0;
};

class OrderItemRepository {
public:
    virtual ~OrderItemRepository() = default;
    virtual Status Create(entities::OrderItem& item) = 0;
    // Several lines in one statement; run it in a transaction with what depends on it.
    virtual Status CreateBatch(std::vector<entities::OrderItem>& items) = 0;
    virtual Result<entities::OrderItem> GetByID(const Uuid& id) = 0;
    // With product and variant names, in the order they were added.
    virtual Result<std::vector<entities::OrderItem>> GetByOrderID(const Uuid& order_id) = 0;
    virtual Status Update(entities::OrderItem& item) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Adds the quantity and amount to what the line has refunded and recomputes its flags.
    virtual Status RefundOrderItem(const Uuid& id, int64_t quantity, double amount, const std::string& reason,
                                   const Uuid& refunded_by) = 0;
    // The same, for quantity x unit price, and the line becomes "cancelled".
    virtual Status VoidOrderItem(const Uuid& id, int64_t quantity, const std::string& reason,
                                 const Uuid& voided_by) = 0;
    virtual Status UpdateStatus(const Uuid& id, const std::string& status) = 0;
};

class PaymentRepository {
public:
    virtual ~PaymentRepository() = default;
    // The payment and its attached allocations, together.
    virtual Status Create(entities::Payment& payment) = 0;
    // With its method and allocations.
    virtual Result<entities::Payment> GetByID(const Uuid& id) = 0;
    // The row alone, locked until the surrounding transaction ends.
    virtual Result<entities::Payment> GetByIDForUpdate(const Uuid& id) = 0;
    virtual Result<std::vector<entities::Payment>> GetByOrderID(const Uuid& order_id) = 0;
    virtual Status Update(entities::Payment& payment) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // refund_amount becomes the amount (it is not added), and the payment "refunded".
    virtual Status RefundPayment(const Uuid& id, double amount, const std::string& reason,
                                 const Uuid& refunded_by) = 0;
    virtual Status UpdateStatus(const Uuid& id, const std::string& status) = 0;
    // Sum of the order's completed payments; 0 when there are none.
    virtual Result<double> GetTotalPaidByOrderID(const Uuid& order_id) = 0;
    // Sum of the amounts of the order's payments taken, completed or since refunded (refunds not
    // deducted); 0 when there are none.
    virtual Result<double> GetTakenByOrderID(const Uuid& order_id) = 0;
};

}  // namespace pos::processor
