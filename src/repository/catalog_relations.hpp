#pragma once
// Loading related catalog rows for a batch of records: one query per relation.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.hpp"

namespace pos::repository {

// The ids as a uuid[] parameter ("{a,b,...}"), duplicates removed.
db::Param UuidArray(std::vector<Uuid> ids);

// The statement for every row whose `column` is one of the (non-empty) ids.
template <class E>
db::Statement WhereInStatement(std::string_view column, std::vector<Uuid> ids) {
    db::Where w;
    w.Cond(std::string(db::Table<E>::kName) + "." + std::string(column) + " = ANY(?::uuid[])",
           {UuidArray(std::move(ids))});
    return {db::SelectSql<E>(w), w.Values()};
}

// Every row whose `column` is one of the ids; nothing is queried for an empty list.
template <class E>
Result<std::vector<E>> FindWhereIn(db::Executor& ex, std::string_view column, std::vector<Uuid> ids) {
    if (ids.empty()) return std::vector<E>{};
    auto st = WhereInStatement<E>(column, std::move(ids));
    auto r = ex.Exec(st.sql, st.params);
    if (!r) return std::unexpected(r.error());
    return db::ReadAll<E>(*r);
}

}  // namespace pos::repository
