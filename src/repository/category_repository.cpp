/*
 * Reads and writes category rows, mostly as thin calls to the generic db helpers with a condition
 * built for each. CategoryFilters turns the list filters into SQL. The rules about names and
 * products are left to the caller, who combines ExistsByName, CountProducts and the locking read
 * with the writes.
 */
#include "repository/category_repository.hpp"

#include "repository/catalog_relations.hpp"
#include "repository/product_repository.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Category;
using entities::Product;

namespace {

// Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
Where CategoryFilters(const db::Filters& filters) {
    Where w;
    for (const auto& [key, value] : filters) {
        if (key == "search") {
            std::string pattern = db::Contains(value.text.value_or(""));
            w.Cond("categories.name ILIKE ? OR categories.description ILIKE ?", {P(pattern), P(pattern)});
        } else {
            // The key goes into the SQL as a column name and only the value is bound, so keys must
            // be names of category columns.
            w.Eq("categories." + key, value);
        }
    }
    return w;
}

}  // namespace

Status CategoryRepositoryImpl::Create(Category& category) { return db::Insert(db_, category); }

Result<Category> CategoryRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<Category>(db_, Where().Eq("id", P(id)));
}

// The lock lasts as long as the transaction around it, so it protects a later write only when both
// run in the same one.
Result<Category> CategoryRepositoryImpl::GetByIDForUpdate(const Uuid& id) {
    return LockedByID<Category>(db_, id);
}

Result<int64_t> CategoryRepositoryImpl::CountProducts(const Uuid& id) {
    return db::Count<Product>(db_, Where().Eq("category_id", P(id)));
}

Result<std::vector<Category>> CategoryRepositoryImpl::GetByOrganization(const Uuid& organization_id) {
    return db::Find<Category>(db_, Where().Eq("organization_id", P(organization_id)));
}

Result<std::vector<Category>> CategoryRepositoryImpl::GetByBusinessType(const std::string& business_type) {
    return db::Find<Category>(db_, Where().Eq("business_type", P(business_type)));
}

Status CategoryRepositoryImpl::Update(Category& category) { return db::Save(db_, category); }

// Does not look at the category's products itself; CountProducts is the separate call that tells
// whether any remain.
Status CategoryRepositoryImpl::Delete(const Uuid& id) {
    return db::Delete<Category>(db_, Where().Eq("id", P(id)));
}

Result<processor::ListResult<Category>> CategoryRepositoryImpl::List(const db::Filters& filters,
                                                                     int64_t limit, int64_t offset) {
    auto page = db::Page<Category>(db_, CategoryFilters(filters), limit, offset);
    if (!page) return std::unexpected(page.error());
    // total comes from the page query along with the rows, for callers that show how many pages
    // there are.
    return processor::ListResult<Category>{std::move(page->rows), page->total};
}

Result<Category> CategoryRepositoryImpl::GetByName(const Uuid& organization_id, const std::string& name) {
    return db::First<Category>(db_, Where().Eq("organization_id", P(organization_id)).Eq("name", P(name)));
}

Result<bool> CategoryRepositoryImpl::ExistsByName(const Uuid& organization_id, const std::string& name,
                                                  const std::optional<Uuid>& exclude_id) {
    Where w;
    w.Eq("organization_id", P(organization_id)).Eq("name", P(name));
    // Leaves out the category being edited: saving "Drinks" under its own name would otherwise
    // find itself and be reported as a duplicate.
    if (exclude_id) w.Cond("id != ?", {P(*exclude_id)});
    auto n = db::Count<Category>(db_, w);
    if (!n) return std::unexpected(n.error());
    return *n > 0;
}

}  // namespace pos::repository
