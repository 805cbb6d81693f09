#pragma once
// The statements of the sales tables that are more than a db:: verb: orders written with their
// lines and history entry at once, orders read with their lines and payments, the list with its
// relations, and the monthly order counters. Single rows are read and saved through
// repository::Scoped<entities::Order>.
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "entities/order.hpp"
#include "entities/order_event.hpp"
#include "repository/scoped.hpp"

namespace pos::repository {

class OrderRepository {
public:
    explicit OrderRepository(db::Pool& db) : db_(db) {}

    // The order row, its lines (given the order's id) and the history entry of its creation in one
    // statement, so stored together or not at all; refused for more lines than one statement takes.
    Status CreateWithItems(entities::Order& order, std::vector<entities::OrderItem>& items,
                           entities::OrderEvent& created);
    // The same statement, sent with the caller's transaction's COMMIT (see db::Pool::AtCommit);
    // refused, before anything is sent, where CreateWithItems would be.
    Status CreateWithItemsAtCommit(entities::Order& order, std::vector<entities::OrderItem>& items,
                                   entities::OrderEvent& created, db::Pool::FailureWording on_failure);
    // With its lines (each with its product's and variant's names) and its payments (each with
    // its method and allocations), read in one round trip. Any organization's: the webhook
    // worker's read.
    Result<entities::Order> GetWithRelations(const Uuid& id);
    // The same, of the caller's organization only: another organization's order is not found.
    Result<entities::Order> GetWithRelations(const Ctx& ctx, const Uuid& id);
    // The order saved, with the history entry of the change written by the same statement; run it
    // in a transaction, which a failure rolls back. "record not found" when the row is gone.
    Status UpdateRecording(entities::Order& order, entities::OrderEvent& event);
    // Orders matching `w`, newest first, with lines and payments (without allocations).
    Result<db::PageResult<entities::Order>> List(const ScopedWhere& w, int64_t limit, int64_t offset);
    Status VoidOrderWithStatus(const Uuid& id, const std::string& status, const std::string& reason,
                               const Uuid& voided_by);
    Status RefundOrder(const Uuid& id, const std::string& reason, const Uuid& refunded_by);
    // The column update of the payment status, or of both statuses, to send with others.
    static db::Statement UpdatePaymentStatusStatement(const Uuid& id, const std::string& payment_status);
    static db::Statement UpdateStatusesStatement(const Uuid& id, const std::string& status,
                                                 const std::string& payment_status);
    // "ORD/YYYYMM/NNNNNN" from the outlet's counter for the current month (server's local time).
    // Each number is handed out once, whatever runs concurrently, and stays spent.
    Result<std::string> GetNextOrderNumber(const Uuid& organization_id, const Uuid& outlet_id);
    // The next number of the given month's counter; GetNextOrderNumber passes the current one.
    Result<std::string> NextOrderNumberIn(const Uuid& organization_id, const Uuid& outlet_id, int year,
                                          int month);

private:
    // The order `id` where it matches `match` (conditions on orders), with its relations.
    Result<entities::Order> WithRelations(const db::Where& match, const Uuid& id);

    db::Pool& db_;
};

}  // namespace pos::repository
