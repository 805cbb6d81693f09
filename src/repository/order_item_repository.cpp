/*
 * Writes and reads order lines and keeps their refund totals. Reads by order go through the
 * statement and row reader in sales, which add the product names, while GetByID reads the bare
 * row. Refunds and voids both end in AddRefund, which reads the line, works out the new totals and
 * writes them back.
 */
#include "repository/order_item_repository.hpp"

#include "entities/order_money.hpp"
#include "repository/order_tables.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::OrderItem;

Status OrderItemRepository::CreateBatch(std::vector<OrderItem>& items) {
    if (items.empty()) return {};
    const TimePoint now = json::Now();
    // Lines are read back sorted by created_at, so each gets a time one microsecond after the line
    // before it; equal times would leave the order to the ids.
    for (size_t i = 0; i < items.size(); ++i) items[i].created_at = now + std::chrono::microseconds(i);
    return db::InsertBatch(db_, items);
}

Result<OrderItem> OrderItemRepository::GetByID(const Uuid& id) {
    return db::First<OrderItem>(db_, Where().Eq("id", P(id)));
}

Result<std::vector<OrderItem>> OrderItemRepository::GetByOrderID(const Uuid& order_id) {
    auto st = ByOrderIDStatement(order_id);
    return LinesFrom(db_.Run(st.kind, st.sql, st.params));
}

db::Statement OrderItemRepository::ByOrderIDStatement(const Uuid& order_id) {
    return sales::ItemsStatement(Where().Cond("order_items.order_id = ?", {P(order_id)}));
}

Result<std::vector<OrderItem>> OrderItemRepository::LinesFrom(const Result<db::Rows>& found) {
    return sales::ItemsFrom(found);
}

// The new totals are computed here from the row just read and written as absolute values, not as
// increments in SQL.
Status OrderItemRepository::AddRefund(const Uuid& id, int64_t quantity, std::optional<double> amount,
                                      const std::string& reason, const Uuid& by,
                                      std::optional<std::string_view> status) {
    auto line = GetByID(id);
    if (!line) return std::unexpected(line.error());
    const int64_t refunded = line->refund_quantity + quantity;
    // Sums are made in whole cents: without an amount, 2 units at 12.50 add 2 x 1250 = 2500 cents.
    const money::Cents added =
        amount ? money::ToCents(*amount) : money::Times(money::ToCents(line->unit_price), quantity);
    // The two flags exclude each other. For a line of 3 with 1 already refunded, refunding 1 more
    // gives 2 and sets partially; another 1 gives 3, which clears partially and sets fully.
    // Reason, time and user are those of the latest refund.
    std::vector<std::pair<std::string_view, db::Param>> sets = {
        {"refund_quantity", P(refunded)},
        {"refund_amount", P(money::ToAmount(money::Add(money::ToCents(line->refund_amount), added)))},
        {"is_partially_refunded", P(refunded > 0 && refunded < line->quantity)},
        {"is_fully_refunded", P(refunded >= line->quantity)},
        {"refund_reason", P(reason)},
        {"refunded_at", P(json::Now())},
        {"refunded_by", P(by)}};
    if (status) sets.emplace_back("status", P(*status));
    return db::UpdateColumns<OrderItem>(db_, Where().Eq("id", P(id)), sets);
}

Status OrderItemRepository::RefundOrderItem(const Uuid& id, int64_t quantity, double amount,
                                            const std::string& reason, const Uuid& refunded_by) {
    return AddRefund(id, quantity, amount, reason, refunded_by, std::nullopt);
}

Status OrderItemRepository::VoidOrderItem(const Uuid& id, int64_t quantity, const std::string& reason,
                                          const Uuid& voided_by) {
    // The line becomes cancelled whatever the quantity, even when just some of its units are
    // voided.
    return AddRefund(id, quantity, std::nullopt, reason, voided_by, entities::order_item_status::kCancelled);
}

}  // namespace pos::repository
