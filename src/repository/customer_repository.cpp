#include "repository/customer_repository.hpp"

#include "repository/scoped.hpp"

namespace pos::repository {

using db::P;
using entities::Customer;

namespace {

using CustomerTable = db::Table<Customer>;

// Every column but id (the key) and is_default (moved only by set-default), then id; the row is
// the record's organization's.
const std::string& UpdateSql() {
    static const std::string sql = [] {
        std::string set;
        int n = 1, org = 0;
        for (auto col : CustomerTable::kColumns) {
            if (col == "id" || col == "is_default") continue;
            if (!set.empty()) set += ", ";
            set += fmt::format("{} = ${}", col, ++n);
            if (col == "organization_id") org = n;
        }
        return fmt::format("UPDATE customers SET {} WHERE id = $1 AND organization_id = ${} RETURNING {}",
                           set, org, db::SelectList<Customer>());
    }();
    return sql;
}

// Serialises the default-customer writes of one organization: whoever holds the lock sees the
// defaults committed before it. NO KEY UPDATE leaves inserts that reference the organization
// unblocked.
Status LockDefaults(db::Executor& tx, const Uuid& organization_id) {
    auto r =
        tx.ExecWrite("SELECT id FROM organizations WHERE id = $1 FOR NO KEY UPDATE", {P(organization_id)});
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace

Result<Customer> CustomerRepository::GetByIDAndOrganization(const Uuid& id, const Uuid& organization_id) {
    return Scoped<Customer>(db_, organization_id).Get(id);
}

Status CustomerRepository::Update(Customer& customer) {
    CustomerTable::BeforeSave(customer, json::Now());
    auto all = CustomerTable::ToParams(customer);
    db::Params params;
    for (size_t i = 0; i < CustomerTable::kColumns.size(); ++i)
        if (CustomerTable::kColumns[i] != "is_default") params.push_back(all[i]);
    auto r = db_.ExecWrite(UpdateSql(), params);
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    auto stored = CustomerTable::FromRow((*r)[0], 0);
    if (!stored) return std::unexpected(stored.error());
    customer = std::move(*stored);
    return {};
}

Status CustomerRepository::Delete(const Uuid& id, const Uuid& organization_id) {
    // The default test sits in the statement so a concurrent set-default cannot slip in between.
    auto r =
        db_.ExecWrite("DELETE FROM customers WHERE id = $1 AND organization_id = $2 AND is_default = false",
                      {P(id), P(organization_id)});
    if (!r) return std::unexpected(r.error());
    if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());
    return {};
}

Status CustomerRepository::SetAsDefault(const Uuid& customer_id, const Uuid& organization_id) {
    return db_.Transaction([&]() -> Status {
        if (auto locked = LockDefaults(db_, organization_id); !locked) return locked;
        Scoped<Customer> customers(db_, organization_id);
        auto cleared = db::UpdateColumns<Customer>(db_, customers.Where().Eq("is_default", P(true)).Where(),
                                                   {{"is_default", P(false)}});
        if (!cleared) return cleared;
        auto set = db_.ExecWrite(
            "UPDATE customers SET is_default = $1, updated_at = $2 WHERE id = $3 AND organization_id = $4",
            {P(true), P(json::Now()), P(customer_id), P(organization_id)});
        if (!set) return std::unexpected(set.error());
        // Gone since the caller looked: roll back rather than leave the organization without one.
        if (set->Affected() == 0) return std::unexpected(errors::RecordNotFound());
        return {};
    });
}

Result<Customer> CustomerRepository::CreateDefaultCustomer(const Uuid& organization_id) {
    Customer customer;
    customer.name = "Walk In Customer";
    customer.is_default = true;
    customer.is_active = true;
    auto created = db_.Transaction([&]() -> Status {
        if (auto locked = LockDefaults(db_, organization_id); !locked) return locked;
        return Scoped<Customer>(db_, organization_id).Insert(customer);
    });
    if (!created) return std::unexpected(created.error());
    return customer;
}

}  // namespace pos::repository
