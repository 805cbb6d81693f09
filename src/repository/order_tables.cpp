/*
 * Holds the queries for order lines, payments, allocations and payment methods, and the readers
 * that turn their rows into entities. Each statement takes a caller's condition, so the same query
 * serves one order or a whole page. ItemsFrom and PaymentsFrom accept results as they come from a
 * batch, errors included, and PaymentsFrom joins payments with their allocations and methods in
 * memory. The codec above them stores a line's modifiers as a JSON array.
 */
#include "repository/order_tables.hpp"

#include <unordered_map>

namespace pos::db {

Status ColumnCodec<entities::Modifiers>::Read(const Row& row, int col, entities::Modifiers& out) {
    auto list = ReadArray(row, col);
    if (!list) return std::unexpected(list.error());
    out.items = list->get<std::vector<Json>>();
    return {};
}

Param ColumnCodec<entities::Modifiers>::Write(const entities::Modifiers& value) {
    // An unset list is written as an empty array, so it reads back as a list with no items rather
    // than as unset.
    if (!value.items) return Param{"[]"};
    return Param{json::Dump(Json(*value.items))};
}

}  // namespace pos::db

namespace pos::repository::sales {

using entities::OrderItem;
using entities::Payment;
using entities::PaymentMethod;
using entities::PaymentOrderItem;

// Writes the ids in PostgreSQL's array form, {id1,id2}, for a cast to uuid[]. UUID text has no
// commas, quotes or braces, so no escaping is needed. An empty list gives {}, which = ANY matches
// to no row.
db::Param IdArray(const std::vector<Uuid>& ids) {
    std::string text = "{";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) text += ',';
        text += ids[i].String();
    }
    text += '}';
    return db::Param{std::move(text)};
}

// The left joins keep a line whose product or variant row is absent. Conditions must name their
// table, since the joined tables share column names such as id.
db::Statement ItemsStatement(const db::Where& w) {
    std::string sql = "SELECT " + db::SelectList<OrderItem>() +
                      ", products.name, product_variants.name FROM order_items"
                      " LEFT JOIN products ON products.id = order_items.product_id"
                      " LEFT JOIN product_variants ON product_variants.id = order_items.product_variant_id" +
                      w.WhereSql() + " ORDER BY order_items.created_at, order_items.id";
    return {std::move(sql), w.Values(), db::Kind::Read};
}

Result<std::vector<OrderItem>> ItemsFrom(const Result<db::Rows>& rows) {
    if (!rows) return std::unexpected(rows.error());
    // The two joined names follow the line's own columns, so they start at the index equal to the
    // column count; the SELECT list must keep that order.
    constexpr int kNames = static_cast<int>(db::Table<OrderItem>::kColumns.size());
    std::vector<OrderItem> out;
    out.reserve(static_cast<size_t>(rows->Size()));
    for (int i = 0; i < rows->Size(); ++i) {
        auto row = (*rows)[i];
        auto item = db::Table<OrderItem>::FromRow(row, 0);
        if (!item) return std::unexpected(item.error());
        item->product_name = row.String(kNames);
        item->product_variant_name = row.OptString(kNames + 1);
        out.push_back(std::move(*item));
    }
    return out;
}

db::Statement PaymentsStatement(const db::Where& w) {
    return {db::SelectSql<Payment>(w, "ORDER BY payments.created_at, payments.id"), w.Values(),
            db::Kind::Read};
}

// Allocations have no order id in this query, so the join to payments lets conditions on
// payments.order_id select them.
db::Statement AllocationsStatement(const db::Where& w) {
    std::string sql =
        "SELECT " + db::SelectList<PaymentOrderItem>() +
        " FROM payment_order_items JOIN payments ON payments.id = payment_order_items.payment_id" +
        w.WhereSql() + " ORDER BY payment_order_items.created_at, payment_order_items.id";
    return {std::move(sql), w.Values(), db::Kind::Read};
}

// The methods are the payment-method slice's records, read by their field table.
db::Statement MethodsStatement(const db::Where& w) {
    static const std::string columns =
        db::ColumnList(db::RecordTable<PaymentMethod>::kColumns, "payment_methods");
    // The condition applies to payments, inside the subquery. IN returns each method once, however
    // many of the payments use it.
    std::string sql =
        "SELECT " + columns +
        " FROM payment_methods WHERE payment_methods.id IN (SELECT payments.payment_method_id FROM "
        "payments" +
        w.WhereSql() + ")";
    return {std::move(sql), w.Values(), db::Kind::Read};
}

// Both lookups go by id, so the row order of allocations and methods does not decide who gets
// them. An error in a result that is read fails the whole call, so no half-filled payments are
// returned.
Result<std::vector<Payment>> PaymentsFrom(const Result<db::Rows>& payments,
                                          const Result<db::Rows>* allocations,
                                          const Result<db::Rows>& methods) {
    if (!payments) return std::unexpected(payments.error());
    auto out = db::ReadAll<Payment>(*payments);
    // Without payments there is nothing to attach, so the other results are not read.
    if (!out || out->empty()) return out;
    // Points into *out, which must keep its size until the allocations are attached.
    std::unordered_map<Uuid, Payment*, UuidHash> by_id;
    for (auto& p : *out) by_id[p.id] = &p;
    if (allocations) {
        if (!*allocations) return std::unexpected(allocations->error());
        auto items = db::ReadAll<PaymentOrderItem>(**allocations);
        if (!items) return std::unexpected(items.error());
        for (auto& a : *items)
            if (auto it = by_id.find(a.payment_id); it != by_id.end())
                it->second->payment_order_items.push_back(std::move(a));
    }
    if (!methods) return std::unexpected(methods.error());
    // Payments made with the same method share one object, so a change through one of them shows
    // in the others.
    std::unordered_map<Uuid, std::shared_ptr<PaymentMethod>, UuidHash> method_by_id;
    for (int i = 0; i < methods->Size(); ++i) {
        auto m = db::RecordTable<PaymentMethod>::FromRow((*methods)[i], 0);
        if (!m) return std::unexpected(m.error());
        method_by_id[m->id] = std::make_shared<PaymentMethod>(std::move(*m));
    }
    // A payment whose method was not found is still returned, with payment_method left as it was.
    for (auto& p : *out)
        if (auto it = method_by_id.find(p.payment_method_id); it != method_by_id.end())
            p.payment_method = it->second;
    return out;
}

}  // namespace pos::repository::sales
