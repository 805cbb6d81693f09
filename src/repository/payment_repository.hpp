#pragma once
// Payments with their allocations, and the sums the order rules read. A payment belongs to its
// order's organization: callers check the order (repository::Scoped<entities::Order>).
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "entities/order.hpp"

namespace pos::repository {

class PaymentRepository {
public:
    explicit PaymentRepository(db::Pool& db) : db_(db) {}
    // The payment and its attached allocations, together.
    Status Create(entities::Payment& payment);
    // Its statements (the payment, then its allocations; ids and times set here), to run in the
    // caller's transaction with others.
    static std::vector<db::Statement> CreateStatements(entities::Payment& payment);
    // With its method and allocations.
    Result<entities::Payment> GetByID(const Uuid& id);
    // The row alone, locked until the surrounding transaction ends.
    Result<entities::Payment> GetByIDForUpdate(const Uuid& id);
    // refund_amount becomes the amount (it is not added), and the payment "refunded".
    Status RefundPayment(const Uuid& id, double amount, const std::string& reason, const Uuid& refunded_by);
    // Sum of the order's completed payments; 0 when there are none.
    Result<double> GetTotalPaidByOrderID(const Uuid& order_id);
    // Sum of the amounts of the order's payments taken, completed or since refunded (refunds not
    // deducted); 0 when there are none.
    Result<double> GetTakenByOrderID(const Uuid& order_id);
    // Its statement, to send with others, and the sum from its answer.
    static db::Statement TakenByOrderIDStatement(const Uuid& order_id);
    static Result<double> TakenFrom(const Result<db::Rows>& found);

private:
    db::Pool& db_;
};

}  // namespace pos::repository
