#pragma once
// The sales tables and the reads that join them, shared by the order, line and payment
// repositories: an order is read with its lines and payments, a payment with its allocations.
#include <string_view>
#include <vector>

#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/order.hpp"
#include "entities/order_sequence.hpp"

namespace pos::db {

template <>
struct ColumnCodec<entities::Modifiers> {
    static Status Read(const Row& row, int col, entities::Modifiers& out);
    static Param Write(const entities::Modifiers& value);  // unset is stored as []
};

template <>
struct Table<entities::Order> : RecordTable<entities::Order> {
    static constexpr std::string_view kName = "orders";
    static void BeforeCreate(entities::Order& e, TimePoint now) {
        RecordTable::BeforeCreate(e, now);
        e.FillOrderNumber(now);
    }
};

template <>
struct Table<entities::OrderItem> : RecordTable<entities::OrderItem> {
    static constexpr std::string_view kName = "order_items";
    // A line keeps a creation time it was given, so the lines of one batch can be stamped in the
    // order they were sent, and read back in that order.
    static void BeforeCreate(entities::OrderItem& e, TimePoint now) {
        const TimePoint given = e.created_at;
        RecordTable::BeforeCreate(e, now);
        if (given != TimePoint{}) e.created_at = e.updated_at = given;
    }
};

template <>
struct Table<entities::Payment> : RecordTable<entities::Payment> {
    static constexpr std::string_view kName = "payments";
};

// Allocations, like lines, keep a creation time they were given, to be read back in the order sent.
template <>
struct Table<entities::PaymentOrderItem> : RecordTable<entities::PaymentOrderItem> {
    static constexpr std::string_view kName = "payment_order_items";
    static void BeforeCreate(entities::PaymentOrderItem& e, TimePoint now) {
        const TimePoint given = e.created_at;
        RecordTable::BeforeCreate(e, now);
        if (given != TimePoint{}) e.created_at = e.updated_at = given;
    }
};

template <>
struct Table<entities::OrderSequence> : RecordTable<entities::OrderSequence> {
    static constexpr std::string_view kName = "order_sequences";
};

}  // namespace pos::db

namespace pos::repository::sales {

// The ids as one uuid[] parameter.
db::Param IdArray(const std::vector<Uuid>& ids);

// Lines matching `w` (conditions on order_items) with their product's and variant's names, in
// the order they were added.
db::Statement ItemsStatement(const db::Where& w);
Result<std::vector<entities::OrderItem>> ItemsFrom(const Result<db::Rows>& rows);

// Payments matching `w` (conditions on payments), oldest first; then their allocations and
// their methods, for AttachToPayments.
db::Statement PaymentsStatement(const db::Where& w);
db::Statement AllocationsStatement(const db::Where& w);
db::Statement MethodsStatement(const db::Where& w);
// Reads payments and hangs allocations (when given) and methods on them.
Result<std::vector<entities::Payment>> PaymentsFrom(const Result<db::Rows>& payments,
                                                    const Result<db::Rows>* allocations,
                                                    const Result<db::Rows>& methods);

}  // namespace pos::repository::sales
