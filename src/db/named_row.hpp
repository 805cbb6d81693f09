#pragma once
// Reading result rows into a record by column name rather than by position, for statements whose
// select list is written out by hand (aggregates): each stored field of the record's field table
// takes the result column of its name, wherever the statement put it. A field whose column the
// result lacks is an error, never a silent zero.
#include <array>
#include <vector>

#include "db/record.hpp"

namespace pos::db {

// The result column of each stored field of E, in field-table order.
template <class E>
Result<std::array<int, record::ColumnCount<E>()>> NamedColumns(const Rows& rows) {
    std::array<int, record::ColumnCount<E>()> out{};
    size_t i = 0;
    for (auto name : record::Columns<E>()) {
        int col = rows.Column(name);
        if (col < 0) return Fail(fmt::format("result has no column \"{}\"", name));
        out[i++] = col;
    }
    return out;
}

template <class E>
Result<E> ReadNamedRow(const Row& row, const std::array<int, record::ColumnCount<E>()>& cols) {
    E e{};
    size_t i = 0;
    Status ok;
    record::ForEachColumn<E>([&](const auto& f) {
        if (ok) ok = record::ReadColumn(row, cols[i++], e.*(f.member));
    });
    if (!ok) return std::unexpected(ok.error());
    return e;
}

template <class E>
Result<std::vector<E>> ReadAllNamed(const Result<Rows>& rows) {
    if (!rows) return std::unexpected(rows.error());
    auto cols = NamedColumns<E>(*rows);
    if (!cols) return std::unexpected(cols.error());
    std::vector<E> out;
    out.reserve(static_cast<size_t>(rows->Size()));
    for (int i = 0; i < rows->Size(); ++i) {
        auto e = ReadNamedRow<E>((*rows)[i], *cols);
        if (!e) return std::unexpected(e.error());
        out.push_back(std::move(*e));
    }
    return out;
}

// The single row of an aggregate without grouping.
template <class E>
Result<E> ReadOneNamed(const Result<Rows>& rows) {
    if (!rows) return std::unexpected(rows.error());
    if (rows->Size() == 0) return std::unexpected(errors::RecordNotFound());
    auto cols = NamedColumns<E>(*rows);
    if (!cols) return std::unexpected(cols.error());
    return ReadNamedRow<E>((*rows)[0], *cols);
}

}  // namespace pos::db
