/*
 * Collects SQL conditions and their bound values side by side, then renders them as statement
 * text. Conditions keep their `?` until WhereSql joins them and has Number turn each into $n, so
 * values must be added in the order their placeholders appear. Join clauses are emitted without
 * numbering and bring no values.
 */
#include "db/query.hpp"

namespace pos::db {

std::string Number(std::string_view sql, int first_index) {
    std::string out;
    out.reserve(sql.size() + 8);
    int n = first_index;
    for (char c : sql) {
        if (c == '?') {
            out += '$';
            // Incremented before use: with first_index 3, "a = ? AND b = ?" becomes "a = $4 AND b
            // = $5".
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

std::string ColumnList(std::span<const std::string_view> columns, std::string_view qualifier) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ", ";
        if (!qualifier.empty()) {
            out.append(qualifier);
            out += '.';
        }
        out.append(columns[i]);
    }
    return out;
}

Where& Where::Eq(std::string_view column, Param value) {
    conds_.push_back(std::string(column) + " = ?");
    values_.push_back(std::move(value));
    return *this;
}

Where& Where::Cond(std::string_view sql, std::vector<Param> values) {
    std::string c(sql);
    // Parenthesise conditions with OR so that the surrounding AND keeps its meaning.
    std::string upper;
    upper.reserve(c.size());
    // Only this copy is upper-cased, so a lower-case " or " is found too while the condition keeps
    // its own case.
    for (char ch : c) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.find(" OR ") != std::string::npos) c = "(" + c + ")";
    conds_.push_back(std::move(c));
    for (auto& v : values) values_.push_back(std::move(v));
    return *this;
}

Where Where::FromFilters(const Filters& filters) {
    Where w;
    for (const auto& [col, v] : filters) w.Eq(col, v);
    return w;
}

Where& Where::Join(std::string_view clause) {
    for (const auto& j : joins_)
        if (j == clause) return *this;
    joins_.emplace_back(clause);
    return *this;
}

std::string Where::JoinSql() const {
    std::string out;
    for (const auto& j : joins_) {
        out += ' ';
        out += j;
    }
    return out;
}

std::string Where::WhereSql(int first_index) const {
    // With no conditions the clause vanishes, so a DELETE or UPDATE built on it touches every row.
    if (conds_.empty()) return {};
    std::string joined;
    for (size_t i = 0; i < conds_.size(); ++i) {
        if (i) joined += " AND ";
        joined += conds_[i];
    }
    return " WHERE " + Number(joined, first_index);
}

}  // namespace pos::db
