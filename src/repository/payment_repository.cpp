/*
 * Stores payments with their allocations to order lines, and sums an order's payments by status.
 * Writing and summing are split into building statements and running them, so a caller can send
 * the same statements along with its own. Create runs the built list in one transaction; GetByID
 * sends three reads together and assembles one payment from their answers.
 */
#include "repository/payment_repository.hpp"

#include "repository/order_tables.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Payment;

Status PaymentRepository::Create(Payment& payment) {
    return db_.Transaction([&]() -> Status {
        // The order matters: the payment row goes first because the allocations carry its id. The
        // first failure leaves the lambda with its error, and the remaining statements are not
        // run.
        for (const auto& st : CreateStatements(payment)) {
            auto r = db_.Run(st.kind, st.sql, st.params);
            if (!r) return std::unexpected(r.error());
        }
        return {};
    });
}

std::vector<db::Statement> PaymentRepository::CreateStatements(Payment& payment) {
    std::vector<db::Statement> out;
    // Must come before the loop below, which copies payment.id into the allocations: building the
    // insert is what gives a new payment its id.
    out.push_back(db::InsertStatement(payment));
    if (payment.payment_order_items.empty()) return out;
    const TimePoint now = json::Now();
    for (size_t i = 0; i < payment.payment_order_items.size(); ++i) {
        auto& a = payment.payment_order_items[i];
        a.payment_id = payment.id;
        // Three allocations get now, now + 1 µs and now + 2 µs. The table's BeforeCreate keeps a
        // time it was given; with one shared time, sorting by it could not restore the order.
        a.created_at = now + std::chrono::microseconds(i);  // read back in the order sent
    }
    auto batches = db::InsertBatchStatements(payment.payment_order_items);
    out.insert(out.end(), std::make_move_iterator(batches.begin()), std::make_move_iterator(batches.end()));
    return out;
}

Result<Payment> PaymentRepository::GetByID(const Uuid& id) {
    // The column is qualified because the same condition goes into all three statements, each of
    // which selects by the payment. The answers are then taken by position: payments, allocations,
    // methods.
    const Where w = Where().Cond("payments.id = ?", {P(id)});
    auto found = db_.ExecAll(
        {sales::PaymentsStatement(w), sales::AllocationsStatement(w), sales::MethodsStatement(w)});
    auto rows = sales::PaymentsFrom(found[0], &found[1], found[2]);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

Result<Payment> PaymentRepository::GetByIDForUpdate(const Uuid& id) {
    auto rows = db::Find<Payment>(db_, Where().Eq("id", P(id)), "FOR UPDATE");
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

Status PaymentRepository::RefundPayment(const Uuid& id, double amount, const std::string& reason,
                                        const Uuid& refunded_by) {
    // Overwrites the refund fields, so a refund of 30 followed by one of 20 leaves 20. The
    // original amount is not touched, which is why GetTakenByOrderID can still count it. No check
    // is made here of the amount or the current status; that is up to the caller.
    return db::UpdateColumns<Payment>(db_, Where().Eq("id", P(id)),
                                      {{"refund_amount", P(amount)},
                                       {"refund_reason", P(reason)},
                                       {"refunded_at", P(json::Now())},
                                       {"refunded_by", P(refunded_by)},
                                       {"status", P(entities::payment_transaction_status::kRefunded)}});
}

Result<double> PaymentRepository::GetTotalPaidByOrderID(const Uuid& order_id) {
    // Summed as decimals by the database, so the figure is exact to the cent.
    auto r = db_.ExecRead("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = $1 AND status = $2",
                          {P(order_id), P(entities::payment_transaction_status::kCompleted)});
    if (!r) return std::unexpected(r.error());
    // An aggregate without GROUP BY yields exactly one row, even for an order with no payments, so
    // index 0 exists.
    return (*r)[0].Double(0);
}

Result<double> PaymentRepository::GetTakenByOrderID(const Uuid& order_id) {
    auto st = TakenByOrderIDStatement(order_id);
    return TakenFrom(db_.Run(st.kind, st.sql, st.params));
}

db::Statement PaymentRepository::TakenByOrderIDStatement(const Uuid& order_id) {
    // Differs from GetTotalPaidByOrderID by also counting refunded payments: with 50 completed and
    // 30 refunded, this gives 80 and the other 50.
    return {"SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = $1 AND status IN ($2, $3)",
            {P(order_id), P(entities::payment_transaction_status::kCompleted),
             P(entities::payment_transaction_status::kRefunded)},
            db::Kind::Read};
}

// Expects the answer to TakenByOrderIDStatement, whose first column is the sum. Taking the whole
// Result lets a caller pass on one answer of a batch without checking it first.
Result<double> PaymentRepository::TakenFrom(const Result<db::Rows>& found) {
    if (!found) return std::unexpected(found.error());
    return (*found)[0].Double(0);
}

}  // namespace pos::repository
