#pragma once
// The order history's table. Entries are only ever added, in the transaction of the change they
// record; they are read through repository::Scoped<entities::OrderEvent>.
#include "db/pool.hpp"
#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/order_event.hpp"

namespace pos::db {

template <>
struct Table<entities::OrderEvent> : RecordTable<entities::OrderEvent> {
    static constexpr std::string_view kName = "order_events";
};

}  // namespace pos::db

namespace pos::repository {

namespace order_events {
// The entry's insert with placeholders numbered from first_index + 1, to ride along in another
// statement as a data-modifying WITH; gives the entry its id and time first.
db::Statement Insert(entities::OrderEvent& event, int first_index = 0);
}  // namespace order_events
}  // namespace pos::repository
