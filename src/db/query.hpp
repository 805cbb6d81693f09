#pragma once
// Generic statements over an entity descriptor. A descriptor is a specialisation
//   template <> struct db::Table<E> {
//       static constexpr std::string_view kName = "users";
//       static constexpr std::array<std::string_view, N> kColumns = {"id", ...};  // id first
//       static Params ToParams(const E&);        // one value per column, in kColumns order
//       static Result<E> FromRow(const Row&, int first);  // columns in kColumns order from `first`
//       static void BeforeCreate(E&, TimePoint now);  // id when nil, created_at, updated_at
//       static void BeforeSave(E&, TimePoint now);    // updated_at
//       static constexpr bool kHasUpdatedAt = true;
//   };
// Column names always come from code; values are always bound parameters. Each helper says
// whether its statement reads or writes (db::Kind): only reads are ever sent twice.
#include <fmt/format.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.hpp"

namespace pos::db {

template <class E>
struct Table;

// Column = value conditions built by code (names never come from clients).
using Filters = std::vector<std::pair<std::string, Param>>;

// Conditions joined with AND. Each condition is SQL with `?` placeholders, written by code.
class Where {
public:
    Where() = default;
    // "column = ?"
    Where& Eq(std::string_view column, Param value);
    // Any condition; one holding OR is parenthesised so AND binds around it.
    Where& Cond(std::string_view sql, std::vector<Param> values = {});
    // A join clause, added once however many conditions ask for it.
    Where& Join(std::string_view clause);
    static Where FromFilters(const Filters& filters);

    bool Empty() const { return conds_.empty(); }
    // " JOIN ..." part (may be empty).
    std::string JoinSql() const;
    // " WHERE ..." part with $n numbering starting after `first_index` (may be empty).
    std::string WhereSql(int first_index = 0) const;
    const Params& Values() const { return values_; }

private:
    std::vector<std::string> joins_;
    std::vector<std::string> conds_;
    Params values_;
};

// The usual before-insert step: a fresh v4 id when still nil, both timestamps set.
inline void Stamp(Uuid& id, TimePoint& created, TimePoint& updated, TimePoint now) {
    if (id.IsNil()) id = Uuid::NewV4();
    created = now;
    updated = now;
}

// (page - 1) x limit, saturating instead of overflowing for absurd page numbers.
inline int64_t Offset(int64_t page, int64_t limit) {
    int64_t out = 0;
    if (__builtin_mul_overflow(page - 1, limit, &out)) return INT64_MAX;
    return out < 0 ? 0 : out;
}

// An ILIKE pattern matching `text` anywhere. The text is bound as given, so its own % and _ act
// as wildcards. Built by appending: "%" + s + "%" trips a g++ 12 -Wstringop-overflow false alarm.
inline std::string Contains(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '%';
    out += text;
    out += '%';
    return out;
}

// Replaces each `?` with $n, numbering from first_index + 1.
std::string Number(std::string_view sql, int first_index = 0);

std::string ColumnList(std::span<const std::string_view> columns, std::string_view qualifier = {});

template <class E>
const std::string& SelectList() {
    static const std::string list = ColumnList(Table<E>::kColumns, Table<E>::kName);
    return list;
}

template <class E>
std::string SelectSql(const Where& w, std::string_view tail = {}) {
    std::string sql =
        "SELECT " + SelectList<E>() + " FROM " + std::string(Table<E>::kName) + w.JoinSql() + w.WhereSql();
    if (!tail.empty()) {
        sql += ' ';
        sql += tail;
    }
    return sql;
}

template <class E>
Result<std::vector<E>> ReadAll(const Rows& rows) {
    std::vector<E> out;
    out.reserve(static_cast<size_t>(rows.Size()));
    for (int i = 0; i < rows.Size(); ++i) {
        auto e = Table<E>::FromRow(rows[i], 0);
        if (!e) return std::unexpected(e.error());
        out.push_back(std::move(*e));
    }
    return out;
}

// The INSERT of e (its id and times set here), to run now (Insert) or with other statements.
template <class E>
Statement InsertStatement(E& e) {
    Table<E>::BeforeCreate(e, json::Now());
    static const std::string sql = [] {
        std::string s =
            fmt::format("INSERT INTO {} ({}) VALUES (", Table<E>::kName, ColumnList(Table<E>::kColumns));
        for (size_t i = 0; i < Table<E>::kColumns.size(); ++i) s += (i ? ",$" : "$") + std::to_string(i + 1);
        return s + ")";
    }();
    return {sql, Table<E>::ToParams(e), Kind::Write};
}

template <class E>
Status Insert(Executor& ex, E& e) {
    auto st = InsertStatement(e);
    auto r = ex.ExecWrite(st.sql, st.params);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Writes every column of the row with e's id; "record not found" when there is no such row (it
// is never brought back). The row holds what e was read with: read it with FirstForUpdate in
// the same transaction, or a concurrent change to another column is overwritten.
template <class E>
Status Save(Executor& ex, E& e) {
    Table<E>::BeforeSave(e, json::Now());
    static const std::string sql = [] {
        std::string s = "UPDATE " + std::string(Table<E>::kName) + " SET ";
        for (size_t i = 1; i < Table<E>::kColumns.size(); ++i) {
            if (i > 1) s += ", ";
            s += std::string(Table<E>::kColumns[i]) + " = $" + std::to_string(i + 1);
        }
        return s + " WHERE id = $1";
    }();
    auto r = ex.ExecWrite(sql, Table<E>::ToParams(e));
    if (!r) return std::unexpected(r.error());
    if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());
    return {};
}

// First match in primary-key order; "record not found" when none. The statement and the reading
// of its answer are apart too, for batches (Executor::ExecAll).
template <class E>
Statement FirstStatement(const Where& w) {
    return {SelectSql<E>(w, fmt::format("ORDER BY {}.id LIMIT 1", Table<E>::kName)), w.Values(), Kind::Read};
}

template <class E>
Result<E> FirstFrom(const Result<Rows>& r) {
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    return Table<E>::FromRow((*r)[0], 0);
}

template <class E>
Result<E> First(Executor& ex, const Where& w) {
    auto st = FirstStatement<E>(w);
    return FirstFrom<E>(ex.ExecRead(st.sql, st.params));
}

// First, with the row locked until the transaction ends: the read of a read-modify-Save, inside
// Pool::Transaction (outside one the lock ends with the statement). A locking read is not sent
// twice, so it counts as a write.
template <class E>
Statement FirstForUpdateStatement(const Where& w) {
    const std::string table(Table<E>::kName);
    return {SelectSql<E>(w, "ORDER BY " + table + ".id LIMIT 1 FOR UPDATE OF " + table), w.Values(),
            Kind::Write};
}

template <class E>
Result<E> FirstForUpdate(Executor& ex, const Where& w) {
    auto st = FirstForUpdateStatement<E>(w);
    return FirstFrom<E>(ex.ExecWrite(st.sql, st.params));
}

template <class E>
Result<std::vector<E>> Find(Executor& ex, const Where& w, std::string_view tail = {}) {
    auto r = ex.ExecRead(SelectSql<E>(w, tail), w.Values());
    if (!r) return std::unexpected(r.error());
    return ReadAll<E>(*r);
}

template <class E>
std::string CountSql(const Where& w) {
    return fmt::format("SELECT count(*) FROM {}{}{}", Table<E>::kName, w.JoinSql(), w.WhereSql());
}

template <class E>
Result<int64_t> Count(Executor& ex, const Where& w) {
    auto r = ex.ExecRead(CountSql<E>(w), w.Values());
    if (!r) return std::unexpected(r.error());
    return (*r)[0].Int(0);
}

template <class E>
struct PageResult {
    std::vector<E> rows;
    int64_t total = 0;
};

// Page's statements: the count with the conditions, then one page with LIMIT/OFFSET.
template <class E>
std::vector<Statement> PageStatements(const Where& w, int64_t limit, int64_t offset,
                                      std::string_view order_by = {}) {
    int n = static_cast<int>(w.Values().size());
    std::string tail;
    if (!order_by.empty()) tail = "ORDER BY " + std::string(order_by) + " ";
    tail += fmt::format("LIMIT ${} OFFSET ${}", n + 1, n + 2);
    Params params = w.Values();
    params.push_back(P(limit));
    params.push_back(P(offset));
    std::vector<Statement> out;
    out.reserve(4);  // room for what a caller sends along
    out.push_back({CountSql<E>(w), w.Values(), Kind::Read});
    out.push_back({SelectSql<E>(w, tail), std::move(params), Kind::Read});
    return out;
}

// The page from the first two results of PageStatements.
template <class E>
Result<PageResult<E>> PageFrom(std::vector<Result<Rows>>& found) {
    if (!found[0]) return std::unexpected(found[0].error());
    int64_t total = (*found[0])[0].Int(0);
    auto& r = found[1];
    if (!r) return std::unexpected(r.error());
    auto rows = ReadAll<E>(*r);
    if (!rows) return std::unexpected(rows.error());
    return PageResult<E>{std::move(*rows), total};
}

// The count and the page, sent together.
template <class E>
Result<PageResult<E>> Page(Executor& ex, const Where& w, int64_t limit, int64_t offset,
                           std::string_view order_by = {}) {
    auto found = ex.ExecAll(PageStatements<E>(w, limit, offset, order_by));
    return PageFrom<E>(found);
}

template <class E>
Status Delete(Executor& ex, const Where& w) {
    auto r = ex.ExecWrite(fmt::format("DELETE FROM {}{}", Table<E>::kName, w.WhereSql()), w.Values());
    if (!r) return std::unexpected(r.error());
    return {};
}

// UPDATE of the named columns (and updated_at) on the matching rows.
template <class E>
Statement UpdateColumnsStatement(const Where& w,
                                 const std::vector<std::pair<std::string_view, Param>>& sets) {
    // fmt, not "UPDATE " + ...: g++ 12 sees an overflow in that concatenation that is not there.
    std::string sql = fmt::format("UPDATE {} SET ", Table<E>::kName);
    Params params;
    int i = 0;
    for (const auto& [col, v] : sets) {
        if (i) sql += ", ";
        sql += fmt::format("{} = ${}", col, ++i);
        params.push_back(v);
    }
    if constexpr (Table<E>::kHasUpdatedAt) {
        sql += fmt::format(", updated_at = ${}", ++i);
        params.push_back(P(json::Now()));
    }
    sql += w.WhereSql(i);
    for (const auto& v : w.Values()) params.push_back(v);
    return {std::move(sql), std::move(params), Kind::Write};
}

template <class E>
Status UpdateColumns(Executor& ex, const Where& w,
                     const std::vector<std::pair<std::string_view, Param>>& sets) {
    auto st = UpdateColumnsStatement<E>(w, sets);
    auto r = ex.ExecWrite(st.sql, st.params);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Multi-row inserts of at most `batch` rows per statement (their ids and times set here);
// callers run them in a transaction.
template <class E>
std::vector<Statement> InsertBatchStatements(std::vector<E>& rows, size_t batch = 100) {
    std::vector<Statement> out;
    auto now = json::Now();
    for (auto& e : rows) Table<E>::BeforeCreate(e, now);
    const size_t ncol = Table<E>::kColumns.size();
    for (size_t start = 0; start < rows.size(); start += batch) {
        size_t end = std::min(rows.size(), start + batch);
        std::string sql = "INSERT INTO " + std::string(Table<E>::kName) + " (" +
                          ColumnList(Table<E>::kColumns) + ") VALUES ";
        Params params;
        params.reserve((end - start) * ncol);
        int idx = 0;
        for (size_t r = start; r < end; ++r) {
            sql += r == start ? "(" : ",(";
            for (size_t c = 0; c < ncol; ++c) sql += (c ? ",$" : "$") + std::to_string(++idx);
            sql += ')';
            auto p = Table<E>::ToParams(rows[r]);
            params.insert(params.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
        }
        out.push_back({std::move(sql), std::move(params), Kind::Write});
    }
    return out;
}

template <class E>
Status InsertBatch(Executor& ex, std::vector<E>& rows, size_t batch = 100) {
    for (const auto& st : InsertBatchStatements(rows, batch)) {
        auto res = ex.ExecWrite(st.sql, st.params);
        if (!res) return std::unexpected(res.error());
    }
    return {};
}

}  // namespace pos::db
