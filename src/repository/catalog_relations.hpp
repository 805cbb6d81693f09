#pragma once
// Records read with the rows they refer to in one statement. The records' own select is numbered
// in the order it yields them and joined with the related tables; each table's columns come side
// by side in its field-table order, so every value goes through that table's own reader.
#include <memory>
#include <string>
#include <string_view>

#include "db/query.hpp"

namespace pos::repository {

// The column the numbered select adds, for the outer statement's ORDER BY.
inline constexpr std::string_view kSelectOrder = "select_order";

// "SELECT <E's columns>, row_number() OVER () AS select_order FROM <E's table> <w> <tail>",
// numbering its parameters from $1.
template <class E>
std::string NumberedSelect(const db::Where& w, std::string_view tail = {}) {
    std::string sql = "SELECT " + db::SelectList<E>() + ", row_number() OVER () AS " +
                      std::string(kSelectOrder) + " FROM " + std::string(db::Table<E>::kName) + w.JoinSql() +
                      w.WhereSql();
    if (!tail.empty()) {
        sql += ' ';
        sql += tail;
    }
    return sql;
}

template <class E>
constexpr int ColumnCount() {
    return static_cast<int>(db::Table<E>::kColumns.size());
}

// The joined record whose columns start at `first`; null when the join found none.
template <class E>
Result<std::shared_ptr<E>> ReadJoined(const db::Row& row, int first) {
    if (row.IsNull(first)) return std::shared_ptr<E>{};
    auto e = db::Table<E>::FromRow(row, first);
    if (!e) return std::unexpected(e.error());
    return std::make_shared<E>(std::move(*e));
}

// The row locked until the surrounding transaction ends; "record not found" when there is none.
template <class E>
Result<E> LockedByID(db::Executor& ex, const Uuid& id) {
    auto rows = db::Find<E>(ex, db::Where().Eq("id", db::P(id)), "FOR UPDATE");
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

}  // namespace pos::repository
