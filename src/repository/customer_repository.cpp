/*
 * Stores customers and looks after the one marked as default in each organization. Ordinary reads
 * and inserts go through the generic db helpers, while updates use their own SQL so that an edit
 * cannot move the default mark. The writes that do move it take a lock on the organization's row
 * first, inside a transaction, so that they run one after another. Lists are sorted by a fixed set
 * of columns.
 */
#include "repository/customer_repository.hpp"

#include "db/record.hpp"

namespace pos::db {
template <>
struct Table<entities::Customer> : RecordTable<entities::Customer> {
    static constexpr std::string_view kName = "customers";
};
}  // namespace pos::db

namespace pos::repository {

using db::P;
using db::Where;
using entities::Customer;

namespace {

using CustomerTable = db::Table<Customer>;

// ORDER BY text comes only from this table, whatever the client sent.
std::string OrderBy(const std::string& sort_by, const std::string& sort_order) {
    static constexpr std::string_view kSortable[] = {"name", "email", "created_at", "updated_at"};
    std::string_view column;
    for (auto c : kSortable)
        if (sort_by == c) column = c;
    // id breaks ties so that pages neither repeat nor skip rows with equal keys.
    if (column.empty()) return "customers.created_at DESC, customers.id DESC";
    // Only the exact text "desc" sorts downwards; anything else sorts upwards. The id follows the
    // same direction, so "name" with "desc" gives customers.name DESC, customers.id DESC.
    std::string_view direction = sort_order == "desc" ? "DESC" : "ASC";
    return fmt::format("customers.{} {}, customers.id {}", column, direction, direction);
}

// Every column but id (the key) and is_default (moved only by set-default), then id.
const std::string& UpdateSql() {
    static const std::string sql = [] {
        std::string set;
        // $1 is the id, so the first column set gets $2. Update passes its values in column order
        // without is_default, which lines up only while id is the first of kColumns: for id,
        // organization_id, is_default, name the text is organization_id = $2, name = $3.
        int n = 1;
        for (auto col : CustomerTable::kColumns) {
            if (col == "id" || col == "is_default") continue;
            if (!set.empty()) set += ", ";
            set += fmt::format("{} = ${}", col, ++n);
        }
        return "UPDATE customers SET " + set + " WHERE id = $1 RETURNING " + db::SelectList<Customer>();
    }();
    return sql;
}

// Serialises the default-customer writes of one organization: whoever holds the lock sees the
// defaults committed before it. NO KEY UPDATE leaves inserts that reference the organization
// unblocked.
Status LockDefaults(db::Executor& tx, const Uuid& organization_id) {
    // Sent as a write although it selects, because a row lock has to be taken on the primary and a
    // standby cannot give one.
    auto r =
        tx.ExecWrite("SELECT id FROM organizations WHERE id = $1 FOR NO KEY UPDATE", {P(organization_id)});
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace

std::unique_ptr<CustomerRepository> NewCustomerRepository(db::Pool& db) {
    return std::make_unique<CustomerRepository>(db);
}

Status CustomerRepository::Create(Customer& customer) { return db::Insert(db_, customer); }

Result<Customer> CustomerRepository::GetByID(const Uuid& id) {
    return db::First<Customer>(db_, Where().Eq("id", P(id)));
}

// With the organization in the condition, another organization's customer does not match even when
// its id is right.
Result<Customer> CustomerRepository::GetByIDAndOrganization(const Uuid& id, const Uuid& organization_id) {
    return db::First<Customer>(db_, Where().Eq("id", P(id)).Eq("organization_id", P(organization_id)));
}

Result<Customer> CustomerRepository::GetByIDAndOrganizationForUpdate(const Uuid& id,
                                                                     const Uuid& organization_id) {
    auto rows = db::Find<Customer>(db_, Where().Eq("id", P(id)).Eq("organization_id", P(organization_id)),
                                   "FOR UPDATE");
    if (!rows) return std::unexpected(rows.error());
    // Gives the same error for an unknown id and for a customer of another organization, so the
    // caller cannot tell them apart.
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

Result<Customer> CustomerRepository::GetDefaultCustomer(const Uuid& organization_id) {
    return db::First<Customer>(db_,
                               Where().Eq("organization_id", P(organization_id)).Eq("is_default", P(true)));
}

Result<Customer> CustomerRepository::GetByEmail(const std::string& email, const Uuid& organization_id) {
    return db::First<Customer>(db_, Where().Eq("email", P(email)).Eq("organization_id", P(organization_id)));
}

Result<processor::ListResult<Customer>> CustomerRepository::List(const Uuid& organization_id, int64_t offset,
                                                                 int64_t limit, const std::string& search,
                                                                 std::optional<bool> is_active,
                                                                 std::optional<bool> is_default,
                                                                 const std::string& sort_by,
                                                                 const std::string& sort_order) {
    Where w;
    w.Eq("organization_id", P(organization_id));
    if (!search.empty()) {
        std::string pattern = db::Contains(search);
        w.Cond("name ILIKE ? OR email ILIKE ? OR phone ILIKE ?", {P(pattern), P(pattern), P(pattern)});
    }
    // An absent flag adds no condition, while false is a real filter: is_active = false lists just
    // the inactive customers.
    if (is_active) w.Eq("is_active", P(*is_active));
    if (is_default) w.Eq("is_default", P(*is_default));
    auto page = db::Page<Customer>(db_, w, limit, offset, OrderBy(sort_by, sort_order));
    if (!page) return std::unexpected(page.error());
    return processor::ListResult<Customer>{std::move(page->rows), page->total};
}

Status CustomerRepository::Update(Customer& customer) {
    // Runs before the values are taken, so that whatever it changes in the record is part of the
    // statement.
    CustomerTable::BeforeSave(customer, json::Now());
    auto all = CustomerTable::ToParams(customer);
    db::Params params;
    // Leaves out the same column as UpdateSql does. The two must change together, or the values
    // after the gap would land in the wrong columns.
    for (size_t i = 0; i < CustomerTable::kColumns.size(); ++i)
        if (CustomerTable::kColumns[i] != "is_default") params.push_back(all[i]);
    auto r = db_.ExecWrite(UpdateSql(), params);
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    auto stored = CustomerTable::FromRow((*r)[0], 0);
    if (!stored) return std::unexpected(stored.error());
    // The caller's record becomes the stored row, so its is_default shows what the database holds
    // and not what the caller passed in.
    customer = std::move(*stored);
    return {};
}

Status CustomerRepository::Delete(const Uuid& id) {
    // The default test sits in the statement so a concurrent set-default cannot slip in between.
    auto r = db_.ExecWrite("DELETE FROM customers WHERE id = $1 AND is_default = false", {P(id)});
    if (!r) return std::unexpected(r.error());
    // No row is deleted either when the id is unknown or when the customer is the default; both
    // are reported as not found.
    if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());
    return {};
}

Status CustomerRepository::SetAsDefault(const Uuid& customer_id, const Uuid& organization_id) {
    // The lock comes first, then clearing, then setting. Without it, two calls could both clear
    // customer A and then mark B and C, leaving two defaults; with it, the second waits, sees B as
    // the default and clears it. Other connections never see the moment between the two updates.
    return db_.Transaction([&]() -> Status {
        if (auto locked = LockDefaults(db_, organization_id); !locked) return locked;
        auto cleared = db::UpdateColumns<Customer>(
            db_, Where().Eq("organization_id", P(organization_id)).Eq("is_default", P(true)),
            {{"is_default", P(false)}});
        if (!cleared) return cleared;
        // The organization is tested again here, so an id from another organization changes no row
        // and the clearing above is undone as well.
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
    customer.organization_id = organization_id;
    customer.name = "Walk In Customer";
    customer.is_default = true;
    customer.is_active = true;
    // Takes the same lock as SetAsDefault, so the insert cannot fall between another call's
    // clearing and setting.
    auto created = db_.Transaction([&]() -> Status {
        if (auto locked = LockDefaults(db_, organization_id); !locked) return locked;
        return db::Insert(db_, customer);
    });
    if (!created) return std::unexpected(created.error());
    return customer;
}

}  // namespace pos::repository
