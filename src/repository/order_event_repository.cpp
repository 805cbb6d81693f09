/*
 * Builds the INSERT of an order history entry without running it, so that callers can store the
 * entry together with the change it records.
 */
#include "repository/order_event_repository.hpp"

namespace pos::repository {

using entities::OrderEvent;
using Events = db::Table<OrderEvent>;

namespace {

// Every column but seq, which only the database's identity writes.
constexpr size_t kInserted = Events::kColumns.size() - 1;
// Insert cuts off the last parameter, which is right only while seq is the last column.
static_assert(Events::kColumns.back() == "seq");

const std::string& InsertColumns() {
    static const std::string list = db::ColumnList(std::span(Events::kColumns).first(kInserted));
    return list;
}

}  // namespace

db::Statement order_events::Insert(OrderEvent& event, int first_index) {
    // A time the caller has set is kept; an unset one becomes now.
    Events::BeforeCreate(event, event.created_at == TimePoint{} ? json::Now() : event.created_at);
    std::string sql = "INSERT INTO order_events (" + InsertColumns() + ") VALUES (";
    // With first_index 5 the first placeholder is $6.
    for (size_t c = 0; c < kInserted; ++c) sql += (c ? ",$" : "$") + std::to_string(first_index + 1 + c);
    sql += ')';
    db::Params params = Events::ToParams(event);
    params.resize(kInserted);
    return {std::move(sql), std::move(params), db::Kind::Write};
}

}  // namespace pos::repository
