/*
 * Stores payment methods in the payment_methods table through the shared db helpers, which take
 * the table name from the Table specialization. Single-record calls select by id, while the
 * listing turns a filter map into conditions and returns a page with its total. Failures from the
 * helpers are passed on unchanged as the error of the Result.
 */
#include "repository/payment_method_repository.hpp"

#include "db/record.hpp"

namespace pos::db {
template <>
struct Table<entities::PaymentMethod> : RecordTable<entities::PaymentMethod> {
    static constexpr std::string_view kName = "payment_methods";
};
}  // namespace pos::db

namespace pos::repository {

using db::P;
using db::Where;
using entities::PaymentMethod;

namespace {

// One search text is matched against both name and processor, so a hit in either is enough,
// ignoring case. Any other key is used as the column name itself, so callers must pass only real
// payment_methods columns; its value is bound as a parameter.
Where ListConditions(const db::Filters& filters) {
    Where w;
    for (const auto& [key, value] : filters) {
        if (key == "search") {
            std::string pattern = db::Contains(value.text.value_or(""));
            w.Cond("name ILIKE ? OR processor ILIKE ?", {P(pattern), P(pattern)});
        } else {
            w.Eq(key, value);
        }
    }
    return w;
}

}  // namespace

Status PaymentMethodRepositoryImpl::Create(PaymentMethod& method) { return db::Insert(db_, method); }

Result<PaymentMethod> PaymentMethodRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<PaymentMethod>(db_, Where().Eq("id", P(id)));
}

Result<PaymentMethod> PaymentMethodRepositoryImpl::GetByIDForUpdate(const Uuid& id) {
    // The row lock is held only as long as the surrounding transaction, so the read and the write
    // that depends on it belong in the same one.
    return db::FirstForUpdate<PaymentMethod>(db_, Where().Eq("id", P(id)));
}

Result<std::vector<PaymentMethod>> PaymentMethodRepositoryImpl::GetActiveByOrganizationID(
    const Uuid& organization_id) {
    return db::Find<PaymentMethod>(
        db_, Where().Eq("organization_id", P(organization_id)).Eq("is_active", P(true)));
}

Status PaymentMethodRepositoryImpl::Update(PaymentMethod& method) { return db::Save(db_, method); }

Status PaymentMethodRepositoryImpl::Delete(const Uuid& id) {
    return db::Delete<PaymentMethod>(db_, Where().Eq("id", P(id)));
}

Result<processor::ListResult<PaymentMethod>> PaymentMethodRepositoryImpl::List(const db::Filters& filters,
                                                                               int64_t limit,
                                                                               int64_t offset) {
    auto page = db::Page<PaymentMethod>(db_, ListConditions(filters), limit, offset);
    if (!page) return std::unexpected(page.error());
    return processor::ListResult<PaymentMethod>{std::move(page->rows), page->total};
}

Result<bool> PaymentMethodRepositoryImpl::ExistsByName(const std::string& name,
                                                       const std::optional<Uuid>& exclude_id,
                                                       const Uuid& organization_id) {
    Where w;
    w.Eq("organization_id", P(organization_id)).Eq("name", P(name));
    // Leaves out the record being edited, so saving a method under its unchanged name does not
    // count as a duplicate of itself. Without an id, as for a new method, the whole organization
    // is checked. Inactive methods count too.
    if (exclude_id) w.Cond("id != ?", {P(*exclude_id)});
    auto n = db::Count<PaymentMethod>(db_, w);
    if (!n) return std::unexpected(n.error());
    return *n > 0;
}

}  // namespace pos::repository
