/*
 * Reads and writes organizations, outlets and users through three repositories that follow one
 * pattern: a condition is built with Where, handed to a db:: verb on the pool, and the Result or
 * Status goes back to the caller. Each repository holds the pool by reference, so the pool must
 * outlive it. LockedByID and ListPage do the locked read and the paged list for all three tables.
 * Nothing here adds the caller's organization to a condition, so a lookup by id or e-mail spans
 * all tenants. The two user statements that touch token_version are written out as SQL, since the
 * new value is computed from the stored one.
 */
#include "repository/tenant_repository.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Organization;
using entities::Outlet;
using entities::User;

namespace {

// Passes FOR UPDATE as the tail of an ordinary Find and takes the front row. The lock belongs to
// the transaction the statement runs in, so a caller that means to read, change and save must have
// one open; run alone, the lock is gone when the statement ends. No match becomes RecordNotFound.
template <class E>
Result<E> LockedByID(db::Pool& db, const Uuid& id) {
    auto rows = db::Find<E>(db, Where().Eq("id", P(id)), "FOR UPDATE");
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

// The filters become the WHERE conditions, and the page's rows and total are moved into the
// processor's own result type, so callers need not know the db:: one.
template <class E>
Result<processor::ListResult<E>> ListPage(db::Pool& db, const db::Filters& filters, int64_t limit,
                                          int64_t offset) {
    auto page = db::Page<E>(db, Where::FromFilters(filters), limit, offset);
    if (!page) return std::unexpected(page.error());
    return processor::ListResult<E>{std::move(page->rows), page->total};
}

}  // namespace

// ---- organizations

Status OrganizationRepository::Create(Organization& org) { return db::Insert(db_, org); }
Result<Organization> OrganizationRepository::GetByID(const Uuid& id) {
    return db::First<Organization>(db_, Where().Eq("id", P(id)));
}
Result<Organization> OrganizationRepository::GetByIDForUpdate(const Uuid& id) {
    return LockedByID<Organization>(db_, id);
}
// The organization comes first: a missing id returns its error before the outlets are queried. An
// organization without outlets is still a success, with an empty list.
Result<Organization> OrganizationRepository::GetWithOutlets(const Uuid& id) {
    auto org = GetByID(id);
    if (!org) return org;
    auto outlets = db::Find<Outlet>(db_, Where().Eq("organization_id", P(id)));
    if (!outlets) return std::unexpected(outlets.error());
    org->outlets = std::move(*outlets);
    return org;
}
Result<std::vector<Organization>> OrganizationRepository::GetByPlanType(const std::string& plan_type) {
    return db::Find<Organization>(db_, Where().Eq("plan_type", P(plan_type)));
}
// Names the one column to change, so the caller needs no loaded Organization.
Status OrganizationRepository::UpdatePlanType(const Uuid& id, const std::string& plan_type) {
    return db::UpdateColumns<Organization>(db_, Where().Eq("id", P(id)), {{"plan_type", P(plan_type)}});
}
Status OrganizationRepository::Update(Organization& org) { return db::Save(db_, org); }
Status OrganizationRepository::Delete(const Uuid& id) {
    return db::Delete<Organization>(db_, Where().Eq("id", P(id)));
}
Result<processor::ListResult<Organization>> OrganizationRepository::List(const db::Filters& filters,
                                                                         int64_t limit, int64_t offset) {
    return ListPage<Organization>(db_, filters, limit, offset);
}
Result<Organization> OrganizationRepository::GetByEmail(const std::string& email) {
    return db::First<Organization>(db_, Where().Eq("email", P(email)));
}

// ---- outlets

Status OutletRepository::Create(Outlet& outlet) { return db::Insert(db_, outlet); }
Result<Outlet> OutletRepository::GetByID(const Uuid& id) {
    return db::First<Outlet>(db_, Where().Eq("id", P(id)));
}
Result<Outlet> OutletRepository::GetByIDForUpdate(const Uuid& id) { return LockedByID<Outlet>(db_, id); }
Result<Outlet> OutletRepository::GetWithOrders(const Uuid& id) {
    // The outlet and its orders as of one moment.
    return db::ReadInSnapshot(db_, [&]() -> Result<Outlet> {
        auto outlet = GetByID(id);
        if (!outlet) return outlet;
        // Orders are returned as stored rows; the sales records give them their full shape.
        auto rows = db_.ExecRead("SELECT row_to_json(o)::text FROM orders o WHERE o.outlet_id = $1", {P(id)});
        if (!rows) return std::unexpected(rows.error());
        // PostgreSQL builds the JSON text itself, so the parse gets well-formed input. For an
        // outlet without orders the loop adds nothing.
        for (int i = 0; i < rows->Size(); ++i)
            outlet->orders.push_back(OrderedJson::parse((*rows)[i].Text(0)));
        return outlet;
    });
}
Result<std::vector<Outlet>> OutletRepository::GetByOrganizationID(const Uuid& organization_id) {
    return db::Find<Outlet>(db_, Where().Eq("organization_id", P(organization_id)));
}
// The organization becomes a one-entry filter, so the page and its total cover its outlets alone.
Result<processor::ListResult<Outlet>> OutletRepository::GetByOrganizationIDWithPagination(
    const Uuid& organization_id, int64_t limit, int64_t offset) {
    return ListPage<Outlet>(db_, {{"organization_id", P(organization_id)}}, limit, offset);
}
Status OutletRepository::Update(Outlet& outlet) { return db::Save(db_, outlet); }
Status OutletRepository::Delete(const Uuid& id) { return db::Delete<Outlet>(db_, Where().Eq("id", P(id))); }
Status OutletRepository::UpdateActiveStatus(const Uuid& id, bool active) {
    return db::UpdateColumns<Outlet>(db_, Where().Eq("id", P(id)), {{"is_active", P(active)}});
}
Result<processor::ListResult<Outlet>> OutletRepository::List(const db::Filters& filters, int64_t limit,
                                                             int64_t offset) {
    return ListPage<Outlet>(db_, filters, limit, offset);
}

// ---- users

Status UserRepository::Create(User& user) { return db::Insert(db_, user); }
Result<User> UserRepository::GetByID(const Uuid& id) { return db::First<User>(db_, Where().Eq("id", P(id))); }
Result<User> UserRepository::GetByIDForUpdate(const Uuid& id) { return LockedByID<User>(db_, id); }
// The address is compared as given: no trimming or change of case happens here, so the caller
// passes it in the form it was stored in.
Result<User> UserRepository::GetByEmail(const std::string& email) {
    return db::First<User>(db_, Where().Eq("email", P(email)));
}
Result<std::vector<User>> UserRepository::GetByOrganizationID(const Uuid& organization_id) {
    return db::Find<User>(db_, Where().Eq("organization_id", P(organization_id)));
}
Result<std::vector<User>> UserRepository::GetByRole(const std::string& role) {
    return db::Find<User>(db_, Where().Eq("role", P(role)));
}
Result<std::vector<User>> UserRepository::GetActiveUsers(const Uuid& organization_id) {
    return db::Find<User>(db_, Where().Eq("organization_id", P(organization_id)).Eq("is_active", P(true)));
}
Status UserRepository::Update(User& user) { return db::Save(db_, user); }
Status UserRepository::Delete(const Uuid& id) { return db::Delete<User>(db_, Where().Eq("id", P(id))); }
// The version is raised in the statement itself, so two changes at once raise it twice.
Status UserRepository::UpdatePassword(const Uuid& id, const std::string& password_hash) {
    auto r = db_.ExecWrite(
        "UPDATE users SET password_hash = $1, token_version = token_version + 1, "
        "updated_at = $2 WHERE id = $3",
        {P(password_hash), P(json::Now()), P(id)});
    if (!r) return std::unexpected(r.error());
    return {};
}
// Only switching off raises token_version; switching on leaves it. From version 4, off makes it 5
// and on again keeps 5, so tokens issued at 4 do not come back with the account. Switching off a
// user who is already inactive raises it once more, as the statement does not look at the old
// is_active.
Status UserRepository::UpdateActiveStatus(const Uuid& id, bool active) {
    auto r = db_.ExecWrite(active ? "UPDATE users SET is_active = true, updated_at = $1 WHERE id = $2"
                                  : "UPDATE users SET is_active = false, token_version = token_version + 1, "
                                    "updated_at = $1 WHERE id = $2",
                           {P(json::Now()), P(id)});
    if (!r) return std::unexpected(r.error());
    return {};
}
Result<processor::ListResult<User>> UserRepository::List(const db::Filters& filters, int64_t limit,
                                                         int64_t offset) {
    return ListPage<User>(db_, filters, limit, offset);
}

}  // namespace pos::repository
