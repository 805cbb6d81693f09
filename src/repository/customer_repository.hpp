#pragma once
// The customers' statements that are more than the generic ones: the save that leaves the
// default flag alone, the delete that spares the default, and the default's moves, serialised per
// organization. The plain reads and writes go through repository::Scoped<entities::Customer>.
#include "db/pool.hpp"
#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/customer.hpp"
#include "util/error.hpp"

namespace pos::db {
template <>
struct Table<entities::Customer> : RecordTable<entities::Customer> {
    static constexpr std::string_view kName = "customers";
};
}  // namespace pos::db

namespace pos::repository {

class CustomerRepository {
public:
    explicit CustomerRepository(db::Pool& db) : db_(db) {}
    // The organization's customer (the order side's lookup).
    Result<entities::Customer> GetByIDAndOrganization(const Uuid& id, const Uuid& organization_id);
    // Saves every column but is_default, which only SetAsDefault and CreateDefaultCustomer move;
    // the record receives the stored row. "record not found" when the row is gone or another
    // organization's.
    Status Update(entities::Customer& customer);
    // Deletes the organization's row unless it is (by then) its default customer; "record not
    // found" when nothing was deleted.
    Status Delete(const Uuid& id, const Uuid& organization_id);
    // Makes the customer the organization's only default, in one transaction serialised per
    // organization; "record not found" (and nothing changed) when the customer is not there.
    Status SetAsDefault(const Uuid& customer_id, const Uuid& organization_id);
    Result<entities::Customer> CreateDefaultCustomer(const Uuid& organization_id);

private:
    // Borrowed, so the pool must live longer than the repository.
    db::Pool& db_;
};

}  // namespace pos::repository
