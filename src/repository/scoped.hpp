#pragma once
// Rows of one organization. Every statement a Scoped builds names the caller's organization, so
// no read, update or delete through it reaches another tenant's row: a row of another
// organization is simply not found. The conditions a caller adds come through ScopedWhere,
// which only a Scoped makes and which already holds the organization.
//
//   repository::Scoped<entities::PaymentMethod> methods(db_, ctx);
//   auto method = methods.Get(id);                    // WHERE id = $1 AND organization_id = $2
//   auto page = methods.Page(methods.Where().Eq("is_active", P(true)), limit, offset);
//
// Cross-organization reads (the superadmin's routes) use the plain db:: verbs and say so.
#include <string>

#include "db/query.hpp"
#include "db/record.hpp"
#include "util/ctx.hpp"

namespace pos::repository {

template <class E>
class Scoped;

// Conditions within one organization.
class ScopedWhere {
public:
    ScopedWhere& Eq(std::string_view column, db::Param value) {
        w_.Eq(column, std::move(value));
        return *this;
    }
    ScopedWhere& Cond(std::string_view sql, std::vector<db::Param> values = {}) {
        w_.Cond(sql, std::move(values));
        return *this;
    }
    ScopedWhere& Join(std::string_view clause) {
        w_.Join(clause);
        return *this;
    }
    const db::Where& Where() const { return w_; }

private:
    template <class E>
    friend class Scoped;
    explicit ScopedWhere(db::Where w) : w_(std::move(w)) {}
    db::Where w_;
};

template <class E>
class Scoped {
public:
    Scoped(db::Executor& ex, const Uuid& organization_id) : ex_(ex), org_(organization_id) {}
    // The caller's organization, as the guard set it.
    Scoped(db::Executor& ex, const Ctx& ctx) : Scoped(ex, ctx.caller.OrganizationID) {}

    const Uuid& OrganizationID() const { return org_; }

    ScopedWhere Where() const { return ScopedWhere(db::Where().Eq(Column(), db::P(org_))); }
    ScopedWhere ByID(const Uuid& id) const { return Where().Eq(IdColumn(), db::P(id)); }

    Result<E> Get(const Uuid& id) { return db::First<E>(ex_, ByID(id).Where()); }
    // The row locked until the surrounding transaction ends.
    Result<E> GetForUpdate(const Uuid& id) { return db::FirstForUpdate<E>(ex_, ByID(id).Where()); }
    // The statements of Get and GetForUpdate, to send with others (db::FirstFrom reads the answer).
    db::Statement GetStatement(const Uuid& id) const { return db::FirstStatement<E>(ByID(id).Where()); }
    db::Statement GetForUpdateStatement(const Uuid& id) const {
        return db::FirstForUpdateStatement<E>(ByID(id).Where());
    }
    Result<E> First(const ScopedWhere& w) { return db::First<E>(ex_, w.Where()); }
    Result<std::vector<E>> Find(const ScopedWhere& w, std::string_view tail = {}) {
        return db::Find<E>(ex_, w.Where(), tail);
    }
    Result<db::PageResult<E>> Page(const ScopedWhere& w, int64_t limit, int64_t offset,
                                   std::string_view order_by = {}) {
        return db::Page<E>(ex_, w.Where(), limit, offset, order_by);
    }
    Result<int64_t> Count(const ScopedWhere& w) { return db::Count<E>(ex_, w.Where()); }
    Result<bool> Exists(const ScopedWhere& w) {
        auto n = Count(w);
        if (!n) return std::unexpected(n.error());
        return *n > 0;
    }

    // The row is made in the caller's organization, whatever it said before.
    Status Insert(E& e) {
        e.organization_id = org_;
        return db::Insert(ex_, e);
    }
    // Every column of the row with e's id, when that row is the caller's organization's;
    // "record not found" otherwise.
    Status Save(E& e) {
        if (e.organization_id != org_) return std::unexpected(errors::RecordNotFound());
        db::Table<E>::BeforeSave(e, json::Now());
        // The stored row's organization is compared with the one bound for the column, which is
        // the caller's (checked above).
        static const std::string sql = [] {
            const auto& cols = db::Table<E>::kColumns;
            std::string s = "UPDATE " + std::string(db::Table<E>::kName) + " SET ";
            size_t org = 0;
            for (size_t i = 1; i < cols.size(); ++i) {
                if (i > 1) s += ", ";
                s += std::string(cols[i]) + " = $" + std::to_string(i + 1);
                if (cols[i] == "organization_id") org = i;
            }
            return s + " WHERE id = $1 AND organization_id = $" + std::to_string(org + 1);
        }();
        static_assert(db::Table<E>::kColumns[0] == "id");
        auto r = ex_.ExecWrite(sql, db::Table<E>::ToParams(e));
        if (!r) return std::unexpected(r.error());
        if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());
        return {};
    }
    Status Delete(const Uuid& id) { return db::Delete<E>(ex_, ByID(id).Where()); }

private:
    static const std::string& Column() {
        static const std::string c = std::string(db::Table<E>::kName) + ".organization_id";
        return c;
    }
    static const std::string& IdColumn() {
        static const std::string c = std::string(db::Table<E>::kName) + ".id";
        return c;
    }

    db::Executor& ex_;
    Uuid org_;
};

}  // namespace pos::repository
