/*
 * Stores orders together with their lines and history entries, reads them back with lines and
 * payments, and hands out monthly order numbers. Creation and recorded updates fold the history
 * entry into the same SQL statement, so placeholder numbers and parameters must be built in step
 * across its parts. Reads send the order, line and payment queries in batches and join the answers
 * in memory by id. The smaller column updates are either run directly or returned as statements
 * for the caller to send.
 */
#include "repository/order_repository.hpp"

#include <ctime>
#include <unordered_map>

#include "repository/order_event_repository.hpp"
#include "repository/order_tables.hpp"
#include "repository/scoped.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Order;
using entities::OrderSequence;

namespace {

// Fills in the ids and times of the order, the lines and the entry as it builds the statement, so
// the caller's objects are changed even if the statement later fails. An empty list is refused as
// well, since VALUES needs at least one row.
Result<db::Statement> CreateWithItemsStatement(Order& order, std::vector<entities::OrderItem>& items,
                                               entities::OrderEvent& created) {
    using Items = db::Table<entities::OrderItem>;
    constexpr size_t kMaxItems = 100;  // far below the protocol's limit on parameters
    if (items.empty() || items.size() > kMaxItems) return Fail("too many lines for one statement");
    const TimePoint now = json::Now();
    db::Table<Order>::BeforeCreate(order, now);
    // The order's insert and its history entry ride along as data-modifying WITHs: one statement,
    // one transaction.
    std::string sql =
        "WITH new_order AS (INSERT INTO orders (" + db::ColumnList(db::Table<Order>::kColumns) + ") VALUES (";
    // n is the last placeholder number used and runs on through all three inserts. If the order
    // had 3 columns and the entry 2, the order would take $1 to $3, the entry $4 and $5, and the
    // first line would start at $6.
    int n = 0;
    for (size_t c = 0; c < db::Table<Order>::kColumns.size(); ++c)
        sql += (c ? ",$" : "$") + std::to_string(++n);
    db::Params params = db::Table<Order>::ToParams(order);
    // The order's id is settled by BeforeCreate, so the entry and the lines can refer to it before
    // anything is stored.
    created.order_id = order.id;
    created.created_at = now;
    auto event = order_events::Insert(created, n);
    n += static_cast<int>(event.params.size());
    sql += ")), new_event AS (" + event.sql + ") INSERT INTO order_items (" +
           db::ColumnList(Items::kColumns) + ") VALUES ";
    // Parameters are appended in the order the placeholders were numbered: order, entry, then line
    // by line. Another order would bind values to the wrong columns.
    params.insert(params.end(), std::make_move_iterator(event.params.begin()),
                  std::make_move_iterator(event.params.end()));
    params.reserve(params.size() + items.size() * Items::kColumns.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        item.order_id = order.id;
        item.created_at = now + std::chrono::microseconds(i);  // read back in the order sent
        Items::BeforeCreate(item, now);
        sql += i ? ",(" : "(";
        for (size_t c = 0; c < Items::kColumns.size(); ++c) sql += (c ? ",$" : "$") + std::to_string(++n);
        sql += ')';
        auto p = Items::ToParams(item);
        params.insert(params.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
    }
    return db::Statement{std::move(sql), std::move(params), db::Kind::Write};
}

}  // namespace

Status OrderRepository::CreateWithItems(Order& order, std::vector<entities::OrderItem>& items,
                                        entities::OrderEvent& created) {
    auto st = CreateWithItemsStatement(order, items, created);
    if (!st) return std::unexpected(st.error());
    auto r = db_.Run(st->kind, st->sql, st->params);
    if (!r) return std::unexpected(r.error());
    return {};
}

Status OrderRepository::CreateWithItemsAtCommit(Order& order, std::vector<entities::OrderItem>& items,
                                                entities::OrderEvent& created,
                                                db::Pool::FailureWording on_failure) {
    auto st = CreateWithItemsStatement(order, items, created);
    if (!st) return std::unexpected(st.error());
    // Success here means that the statement was accepted for the commit, not that the order is
    // stored; a failure of the statement itself surfaces at COMMIT.
    return db_.AtCommit(std::move(*st), std::move(on_failure));
}

Result<Order> OrderRepository::GetWithRelations(const Uuid& id) {
    return WithRelations(Where().Eq("id", P(id)), id);
}

Result<Order> OrderRepository::GetWithRelations(const Ctx& ctx, const Uuid& id) {
    // The scope's condition is added to the order's own query, so an order of another organization
    // looks the same as a missing one.
    return WithRelations(Scoped<Order>(db_, ctx).ByID(id).Where(), id);
}

Result<Order> OrderRepository::WithRelations(const db::Where& match, const Uuid& id) {
    // Every read depends only on the id, so all of them travel together; the lines and payments
    // are answered only with the order they belong to.
    auto found = db_.ExecAll({db::FirstStatement<Order>(match),
                              sales::ItemsStatement(Where().Cond("order_items.order_id = ?", {P(id)})),
                              sales::PaymentsStatement(Where().Cond("payments.order_id = ?", {P(id)})),
                              sales::AllocationsStatement(Where().Cond("payments.order_id = ?", {P(id)})),
                              sales::MethodsStatement(Where().Cond("payments.order_id = ?", {P(id)}))});
    // `match` restricts just the order's query; the other four go by id alone. The order must
    // therefore be checked first, so that an order that does not match returns before its lines
    // and payments are used.
    auto order = db::FirstFrom<Order>(found[0]);
    if (!order) return order;
    auto items = sales::ItemsFrom(found[1]);
    if (!items) return std::unexpected(items.error());
    // The allocations are optional for PaymentsFrom and so go in by pointer; ListPage passes null
    // there.
    auto payments = sales::PaymentsFrom(found[2], &found[3], found[4]);
    if (!payments) return std::unexpected(payments.error());
    order->order_items = std::move(*items);
    order->payments = std::move(*payments);
    return order;
}

// The caller fills in the entry's order_id, which, unlike in the creation path, is not set here.
Status OrderRepository::UpdateRecording(Order& order, entities::OrderEvent& event) {
    using Orders = db::Table<Order>;
    Orders::BeforeSave(order, json::Now());
    db::Params params = Orders::ToParams(order);
    // The order's values take $1 to $N, so the entry's placeholders start at $N+1 and its
    // parameters are appended after the order's.
    auto insert = order_events::Insert(event, static_cast<int>(params.size()));
    // The same UPDATE as db::Save behind the entry's insert. Finding no row is "record not found",
    // and the transaction the caller runs this in takes the entry back.
    std::string sql = "WITH new_event AS (" + insert.sql + ") UPDATE orders SET ";
    // Column 0 is the id: it is skipped in the SET list and bound as $1 in the WHERE clause.
    // Column i sits at $(i + 1), matching its place in the parameters, so the skipped id must stay
    // in the list.
    for (size_t i = 1; i < Orders::kColumns.size(); ++i) {
        if (i > 1) sql += ", ";
        sql += std::string(Orders::kColumns[i]) + " = $" + std::to_string(i + 1);
    }
    sql += " WHERE id = $1";
    params.insert(params.end(), std::make_move_iterator(insert.params.begin()),
                  std::make_move_iterator(insert.params.end()));
    auto r = db_.ExecWrite(sql, params);
    if (!r) return std::unexpected(r.error());
    // The entry's insert runs even when the UPDATE matches no row, so this error has to reach the
    // caller's transaction and roll it back.
    if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());
    return {};
}

namespace {

// Needs two round trips, because the ids for the second come from the first; List wraps both in
// one snapshot. The id in the sort breaks ties between orders created at the same moment, which
// keeps page borders stable.
Result<db::PageResult<Order>> ListPage(db::Pool& db_, const ScopedWhere& w, int64_t limit, int64_t offset) {
    auto found = db_.ExecAll(
        db::PageStatements<Order>(w.Where(), limit, offset, "orders.created_at DESC, orders.id DESC"));
    auto out = db::PageFrom<Order>(found);
    if (!out) return out;
    // With no orders on the page there are no ids to look up, so the second round trip is skipped.
    if (out->rows.empty()) return out;

    // The page's lines and payments, in a second round trip whatever the page size.
    std::vector<Uuid> ids;
    ids.reserve(out->rows.size());
    for (const auto& o : out->rows) ids.push_back(o.id);
    // The page's ids travel as one array parameter, so the SQL text is the same for 1 order as for
    // 50.
    auto in_page = [&](std::string_view column) {
        return Where().Cond(std::string(column) + " = ANY(?::uuid[])", {sales::IdArray(ids)});
    };
    auto related = db_.ExecAll({sales::ItemsStatement(in_page("order_items.order_id")),
                                sales::PaymentsStatement(in_page("payments.order_id")),
                                sales::MethodsStatement(in_page("payments.order_id"))});
    auto items = sales::ItemsFrom(related[0]);
    if (!items) return std::unexpected(items.error());
    // Null stands for allocations that were not asked for, so the payments come back without them.
    auto payments = sales::PaymentsFrom(related[1], nullptr, related[2]);
    if (!payments) return std::unexpected(payments.error());
    // The map points into out->rows, so that vector must not grow or be reordered until the lines
    // and payments are handed out.
    std::unordered_map<Uuid, Order*, UuidHash> by_id;
    for (auto& o : out->rows) by_id[o.id] = &o;
    // The lines of all orders arrive mixed but sorted by time, and appending them one by one keeps
    // that sort within each order.
    for (auto& item : *items)
        if (auto it = by_id.find(item.order_id); it != by_id.end())
            it->second->order_items.push_back(std::move(item));
    for (auto& payment : *payments)
        if (auto it = by_id.find(payment.order_id); it != by_id.end())
            it->second->payments.push_back(std::move(payment));
    return out;
}

}  // namespace

// The page and its lines in one snapshot: a payment committed between the two round trips would
// otherwise show against an order row that predates it.
Result<db::PageResult<Order>> OrderRepository::List(const ScopedWhere& w, int64_t limit, int64_t offset) {
    return db::ReadInSnapshot(db_, [&] { return ListPage(db_, w, limit, offset); });
}

// Touches just these five columns of the order row; its lines and payment status are left to the
// caller.
Status OrderRepository::VoidOrderWithStatus(const Uuid& id, const std::string& status,
                                            const std::string& reason, const Uuid& voided_by) {
    return db::UpdateColumns<Order>(db_, Where().Eq("id", P(id)),
                                    {{"status", P(status)},
                                     {"is_void", P(true)},
                                     {"void_reason", P(reason)},
                                     {"voided_at", P(json::Now())},
                                     {"voided_by", P(voided_by)}});
}

// Marks the order without changing its status or recording an amount; amounts are kept per line by
// OrderItemRepository.
Status OrderRepository::RefundOrder(const Uuid& id, const std::string& reason, const Uuid& refunded_by) {
    return db::UpdateColumns<Order>(db_, Where().Eq("id", P(id)),
                                    {{"is_refund", P(true)},
                                     {"refund_reason", P(reason)},
                                     {"refunded_at", P(json::Now())},
                                     {"refunded_by", P(refunded_by)}});
}

// Nothing is sent here: the caller runs the statement, and so also decides on the transaction.
db::Statement OrderRepository::UpdatePaymentStatusStatement(const Uuid& id,
                                                            const std::string& payment_status) {
    return db::UpdateColumnsStatement<Order>(Where().Eq("id", P(id)),
                                             {{"payment_status", P(payment_status)}});
}

db::Statement OrderRepository::UpdateStatusesStatement(const Uuid& id, const std::string& status,
                                                       const std::string& payment_status) {
    return db::UpdateColumnsStatement<Order>(Where().Eq("id", P(id)),
                                             {{"status", P(status)}, {"payment_status", P(payment_status)}});
}

Result<std::string> OrderRepository::GetNextOrderNumber(const Uuid& organization_id, const Uuid& outlet_id) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills a local struct, so concurrent requests do not share localtime's
    // static buffer.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: March 2025 is 125 and 2, passed on as 2025 and
    // 3.
    return NextOrderNumberIn(organization_id, outlet_id, local.tm_year + 1900, local.tm_mon + 1);
}

// Counters are separate for each organization, outlet, year and month, so a new month starts at 1
// without any reset job. Two outlets can get the same text in one month, as the number does not
// name the outlet.
Result<std::string> OrderRepository::NextOrderNumberIn(const Uuid& organization_id, const Uuid& outlet_id,
                                                       int year, int month) {
    // One statement: the first order of a month creates the counter at 1, every later one adds 1
    // under the counter row's lock, so concurrent calls are serialised and each gets its own number.
    static const std::string sql = [] {
        const auto& cols = db::Table<OrderSequence>::kColumns;
        std::string s = "INSERT INTO order_sequences (" + db::ColumnList(cols) + ") VALUES (";
        for (size_t i = 0; i < cols.size(); ++i) s += (i ? ",$" : "$") + std::to_string(i + 1);
        return s +
               ") ON CONFLICT (organization_id, outlet_id, year, month) DO UPDATE SET sequence_number = "
               "order_sequences.sequence_number + 1, updated_at = EXCLUDED.updated_at RETURNING "
               "sequence_number";
    }();
    OrderSequence seq;
    seq.organization_id = organization_id;
    seq.outlet_id = outlet_id;
    seq.year = year;
    seq.month = month;
    // Used only when the row is new; on conflict the stored number is raised instead and this
    // value is ignored.
    seq.sequence_number = 1;
    db::Table<OrderSequence>::BeforeCreate(seq, json::Now());
    auto r = db_.ExecWrite(sql, db::Table<OrderSequence>::ToParams(seq));
    if (!r) return std::unexpected(r.error());
    // RETURNING gives 1 for a new row and the raised value otherwise: 42 in March 2025 becomes
    // "ORD/202503/000042". Six digits are a minimum width, so 1000000 is printed in full.
    return fmt::format("ORD/{:04d}{:02d}/{:06d}", year, month, (*r)[0].Int(0));
}

}  // namespace pos::repository
