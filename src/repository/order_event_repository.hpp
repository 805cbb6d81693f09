#pragma once
#include "db/pool.hpp"
#include "db/query.hpp"
#include "db/record.hpp"
#include "processor/order_event_repository.hpp"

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

class OrderEventRepositoryImpl final : public processor::OrderEventRepository {
public:
    explicit OrderEventRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Append(entities::OrderEvent& event, db::Pool::FailureWording on_failure) override;
    Result<std::vector<entities::OrderEvent>> ListByOrder(const Uuid& organization_id,
                                                          const Uuid& order_id) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
