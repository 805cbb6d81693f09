#pragma once
// What processors need from the order history. Entries are only ever added, in the
// transaction of the change they record.
#include <vector>

#include "db/pool.hpp"
#include "entities/order_event.hpp"
#include "util/error.hpp"

namespace pos::processor {

class OrderEventRepository {
public:
    virtual ~OrderEventRepository() = default;
    // Sent with the transaction's COMMIT, in its round trip (see db::Pool::AtCommit): its failure,
    // worded by `on_failure`, fails the commit.
    virtual Status Append(entities::OrderEvent& event, db::Pool::FailureWording on_failure) = 0;
    // The order's entries oldest first; empty when the order is not of that organization.
    virtual Result<std::vector<entities::OrderEvent>> ListByOrder(const Uuid& organization_id,
                                                                  const Uuid& order_id) = 0;
};

}  // namespace pos::processor
