#pragma once
// The five operations of a plain tenant resource (create, get, page, update, delete), over
// repository::Scoped<E>, so another organization's row is not found. A slice describes itself in
// one Resource struct and gets the operations; a processor of its own is written only for rules beyond these.
//
//   struct TaxRates {
//       using Entity = contract::TaxRate;
//       using Create = contract::CreateTaxRateRequest;
//       using Update = contract::UpdateTaxRateRequest;
//       using List = contract::PageQuery;                       // the list's query record
//       static constexpr std::string_view kNoun = "tax rate";   // the errors' words
//       static constexpr std::string_view kNouns = "tax rates";
//       static constexpr contract::Key kRows = "tax_rates";     // the list answer's key
//       static constexpr std::string_view kOrder = "name";      // the list's ORDER BY
//       // optional: a column unique in the organization, the code of its Conflict
//       static constexpr processor::Unique kUnique{&Entity::name, "name", "tax_rate_name_taken"};
//       // optional: static void Filter(const List&, repository::ScopedWhere&);
//   };
//
// A request member copies into the record member with the same JSON key: a plain member always,
// a std::optional one when given. Errors are the record's own words: "tax rate not found: record
// not found", "failed to create tax rate: ...", a taken name as errors::Conflict
// "tax_rate_name_taken".
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "contract/page.hpp"
#include "db/pool.hpp"
#include "repository/scoped.hpp"
#include "util/binding.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

namespace crud_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The index of To's field whose JSON key is `key`, or the field count.
template <class To>
constexpr size_t FieldIndex(std::string_view key) {
    constexpr auto& fields = binding::Contract<To>::kFields;
    return [&]<size_t... I>(std::index_sequence<I...>) {
        size_t found = sizeof...(I);
        ((std::get<I>(fields).json == key && found == sizeof...(I) ? (found = I, 0) : 0), ...);
        return found;
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>{});
}

}  // namespace crud_detail

// Copies every member of `from` whose JSON key `to`'s table also has: a plain member always, a
// std::optional one when it holds a value. Keys the record lacks are left to the caller.
template <class To, class From>
void CopyFields(const From& from, To& to) {
    constexpr auto& fields = binding::Contract<From>::kFields;
    constexpr size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    [&]<size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr auto src = std::get<I>(fields);
                constexpr size_t j = crud_detail::FieldIndex<To>(src.json);
                if constexpr (j < std::tuple_size_v<
                                      std::remove_cvref_t<decltype(binding::Contract<To>::kFields)>>) {
                    constexpr auto dst = std::get<j>(binding::Contract<To>::kFields);
                    const auto& value = from.*(src.member);
                    if constexpr (crud_detail::IsOptional<std::remove_cvref_t<decltype(value)>>::value) {
                        if (value) to.*(dst.member) = *value;
                    } else {
                        to.*(dst.member) = value;
                    }
                }
            }(),
            ...);
    }
    (std::make_index_sequence<n>{});
}

// A column whose value no two rows of an organization share, and the code (a static literal) of
// the Conflict that says it is taken.
template <class E, class M>
struct Unique {
    M E::*member;
    std::string_view column;
    std::string_view code;
};

// "<noun> with <column> '<value>' already exists for this organization", a Conflict with `code`
// (a static literal), when another row of the organization (not `exclude_id`) holds `value`.
template <class E>
Status CheckFree(repository::Scoped<E>& rows, std::string_view column, const std::string& value,
                 const std::optional<Uuid>& exclude_id, std::string_view noun, std::string_view code) {
    const std::string table(db::Table<E>::kName);
    auto w = rows.Where().Eq(table + "." + std::string(column), db::P(value));
    if (exclude_id) w.Cond(table + ".id != ?", {db::P(*exclude_id)});
    auto exists = rows.Exists(w);
    if (!exists)
        return Fail(
            Error::Wrap(fmt::format("failed to check {} {} uniqueness", noun, column), exists.error()));
    if (!*exists) return {};
    return Fail(errors::Conflict(
        fmt::format("{} with {} '{}' already exists for this organization", noun, column, value), code));
}

template <class Resource>
class Crud {
public:
    using E = typename Resource::Entity;
    using Listing = contract::Page<E, Resource::kRows>;

    explicit Crud(db::Pool& db) : db_(db) {}

    Result<E> Create(const Ctx& ctx, const typename Resource::Create& req) {
        E row;
        CopyFields(req, row);
        if (auto free = Free(ctx, row, nullptr); !free) return std::unexpected(free.error());
        Rows rows(db_, ctx);  // the caller's organization, whatever the body names
        if (auto ok = rows.Insert(row); !ok)
            return Fail(Error::Wrap(fmt::format("failed to create {}", Resource::kNoun), ok.error()));
        auto stored = rows.Get(row.id);
        if (!stored)
            return Fail(
                Error::Wrap(fmt::format("failed to retrieve created {}", Resource::kNoun), stored.error()));
        return stored;
    }

    Result<E> Get(const Ctx& ctx, const Uuid& id) {
        auto row = Rows(db_, ctx).Get(id);
        if (!row) return Fail(NotFound(row.error()));
        return row;
    }

    Result<Listing> List(const Ctx& ctx, const typename Resource::List& req) {
        Rows rows(db_, ctx);
        auto w = rows.Where();
        if constexpr (requires { Resource::Filter(req, w); }) Resource::Filter(req, w);
        auto page = rows.Page(w, req.limit, db::Offset(req.page, req.limit), Resource::kOrder);
        if (!page) return Fail(Error::Wrap(fmt::format("failed to list {}", Resource::kNouns), page.error()));
        return Listing{std::move(page->rows), page->total, req.page, req.limit};
    }

    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    Result<E> Update(const Ctx& ctx, const Uuid& id, const typename Resource::Update& req) {
        Rows rows(db_, ctx);
        auto done = db_.Transaction([&]() -> Status {
            auto row = rows.GetForUpdate(id);
            if (!row) return Fail(NotFound(row.error()));
            E before = *row;
            CopyFields(req, *row);
            if (auto free = Free(ctx, *row, &before); !free) return free;
            if (auto ok = rows.Save(*row); !ok)
                return Fail(Error::Wrap(fmt::format("failed to update {}", Resource::kNoun), ok.error()));
            return {};
        });
        if (!done) return std::unexpected(done.error());
        auto stored = rows.Get(id);
        if (!stored)
            return Fail(
                Error::Wrap(fmt::format("failed to retrieve updated {}", Resource::kNoun), stored.error()));
        return stored;
    }

    Status Delete(const Ctx& ctx, const Uuid& id) {
        Rows rows(db_, ctx);
        if (auto row = rows.Get(id); !row) return Fail(NotFound(row.error()));
        if (auto ok = rows.Delete(id); !ok)
            return Fail(Error::Wrap(fmt::format("failed to delete {}", Resource::kNoun), ok.error()));
        return {};
    }

    // The organization's rows that `filter(where)` selects, for a slice's own lists.
    template <class F>
    Result<std::vector<E>> Find(const Ctx& ctx, F&& filter, std::string_view failure) {
        Rows rows(db_, ctx);
        auto w = rows.Where();
        filter(w);
        auto found = rows.Find(w);
        if (!found) return Fail(Error::Wrap(failure, found.error()));
        return found;
    }

private:
    using Rows = repository::Scoped<E>;

    static Error NotFound(const Error& cause) {
        return Error::Wrap(fmt::format("{} not found", Resource::kNoun), cause);
    }

    // The unique column, when the resource names one and the value is new.
    Status Free(const Ctx& ctx, const E& row, const E* before) {
        if constexpr (requires { Resource::kUnique; }) {
            constexpr auto unique = Resource::kUnique;
            const auto& value = row.*(unique.member);
            if (before && value == before->*(unique.member)) return {};
            Rows rows(db_, ctx);
            return CheckFree(rows, unique.column, value, before ? std::optional<Uuid>(row.id) : std::nullopt,
                             Resource::kNoun, unique.code);
        } else {
            return {};
        }
    }

    db::Pool& db_;
};

}  // namespace pos::processor
