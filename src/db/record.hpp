#pragma once
// A table descriptor drawn from a record's field table: the stored columns in table order, the
// statement parameters and the reading of a row, so a repository only names its table:
//
//   template <> struct db::Table<entities::PaymentMethod> : db::RecordTable<entities::PaymentMethod> {
//       static constexpr std::string_view kName = "payment_methods";
//   };
//
// The record's `id`, `created_at` and `updated_at` columns, where it has them, get the usual
// before-insert and before-save steps.
#include <array>
#include <concepts>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "db/pool.hpp"
#include "util/binding.hpp"

namespace pos::db {

// JSON columns: NULL reads as an empty object, bytes must be a JSON object.
Result<Json> ReadObject(const Row& row, int col);
// An absent value is written as JSON null, an empty object as {}.
Param JsonParam(const Json& value);

// JSON-array columns: NULL (or a stored JSON null) reads as [], anything but an array is refused.
inline Result<Json> ReadArray(const Row& row, int col) {
    if (row.IsNull(col)) return Json::array();
    auto text = row.Text(col);
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return Fail("invalid character in stored JSON");
    if (j.is_null()) return Json::array();
    if (!j.is_array()) return Fail(fmt::format("stored {} is not a JSON array", j.type_name()));
    return j;
}

// A member type the column readers below do not know (a list column, say) is taught by
// specialising ColumnCodec next to the repository that stores it:
//   template <> struct db::ColumnCodec<M> {
//       static Status Read(const Row& row, int col, M& out);
//       static Param Write(const M& value);
//   };
template <class M>
struct ColumnCodec;

template <class M>
concept HasColumnCodec = requires(const Row& r, M& m) {
    { ColumnCodec<M>::Read(r, 0, m) } -> std::same_as<Status>;
    { ColumnCodec<M>::Write(m) } -> std::same_as<Param>;
};

// Lists of records on a record are relations its repository loads (NotStored fields), never
// columns; the readers below accept them only so that such records compile.
template <class M>
concept IsRelationList = binding::IsVector<M>::value && binding::HasContract<typename M::value_type>;

namespace record {

template <class E>
constexpr auto& Fields() {
    return binding::Contract<E>::kFields;
}

template <class E>
constexpr size_t ColumnCount() {
    return std::apply([](const auto&... f) { return (size_t{0} + ... + (f.IsColumn() ? 1 : 0)); },
                      Fields<E>());
}

template <class E>
constexpr std::array<std::string_view, ColumnCount<E>()> Columns() {
    std::array<std::string_view, ColumnCount<E>()> out{};
    size_t i = 0;
    std::apply([&](const auto&... f) { ((f.IsColumn() ? void(out[i++] = f.Column()) : void()), ...); },
               Fields<E>());
    return out;
}

template <class E>
constexpr bool HasColumn(std::string_view name) {
    for (auto c : Columns<E>())
        if (c == name) return true;
    return false;
}

// Calls fn(field) for each stored field, decided when compiled, so members that are not columns
// (relations, derived values) need no reader or parameter.
template <class E, class Fn, size_t... I>
constexpr void ForEachColumnOf(Fn&& fn, std::index_sequence<I...>) {
    (
        [&] {
            constexpr auto field = std::get<I>(binding::Contract<E>::kFields);
            if constexpr (field.IsColumn()) fn(field);
        }(),
        ...);
}

template <class E, class Fn>
constexpr void ForEachColumn(Fn&& fn) {
    constexpr size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(binding::Contract<E>::kFields)>>;
    ForEachColumnOf<E>(fn, std::make_index_sequence<n>{});
}

template <class M>
Status ReadColumn(const Row& r, int col, M& out) {
    if constexpr (binding::IsOptional<M>::value) {
        if (r.IsNull(col)) {
            out.reset();
            return {};
        }
        typename M::value_type v{};
        if (auto ok = ReadColumn(r, col, v); !ok) return ok;
        out = std::move(v);
    } else if constexpr (std::is_same_v<M, std::string>) {
        out = r.String(col);
    } else if constexpr (std::is_same_v<M, Uuid>) {
        out = r.GetUuid(col);
    } else if constexpr (std::is_same_v<M, bool>) {
        out = r.Bool(col);
    } else if constexpr (std::is_integral_v<M>) {
        out = static_cast<M>(r.Int(col));
    } else if constexpr (std::is_floating_point_v<M>) {
        out = r.Double(col);
    } else if constexpr (std::is_same_v<M, TimePoint>) {
        out = r.Time(col);
    } else if constexpr (std::is_same_v<M, Json>) {
        auto v = ReadObject(r, col);
        if (!v) return std::unexpected(v.error());
        out = std::move(*v);
    } else if constexpr (HasColumnCodec<M>) {
        return ColumnCodec<M>::Read(r, col, out);
    } else if constexpr (IsRelationList<M>) {
        return Fail("a relation is not a column");
    } else {
        static_assert(sizeof(M) == 0, "no column reader for this member type");
    }
    return {};
}

template <class M>
Param ColumnParam(const M& v) {
    if constexpr (std::is_same_v<M, Json>)
        return JsonParam(v);
    else if constexpr (HasColumnCodec<M>)
        return ColumnCodec<M>::Write(v);
    else if constexpr (IsRelationList<M>)
        return Null();
    else
        return P(v);
}

}  // namespace record

template <class E>
struct RecordTable {
    static constexpr auto kColumns = record::Columns<E>();
    static constexpr bool kHasUpdatedAt = record::HasColumn<E>("updated_at");

    static Params ToParams(const E& e) {
        Params out;
        out.reserve(kColumns.size());
        record::ForEachColumn<E>([&](const auto& f) { out.push_back(record::ColumnParam(e.*(f.member))); });
        return out;
    }

    static Result<E> FromRow(const Row& r, int first) {
        E e{};
        int col = first;
        Status ok;
        record::ForEachColumn<E>([&](const auto& f) {
            if (ok) ok = record::ReadColumn(r, col++, e.*(f.member));
        });
        if (!ok) return std::unexpected(ok.error());
        return e;
    }

    static void BeforeCreate(E& e, TimePoint now) {
        Visit(e, [&](std::string_view column, auto& v) {
            using M = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<M, Uuid>) {
                if (column == "id" && v.IsNil()) v = Uuid::NewV4();
            } else if constexpr (std::is_same_v<M, TimePoint>) {
                if (column == "created_at" || column == "updated_at") v = now;
            }
        });
    }

    static void BeforeSave(E& e, TimePoint now) {
        Visit(e, [&](std::string_view column, auto& v) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, TimePoint>)
                if (column == "updated_at") v = now;
        });
    }

private:
    template <class Fn>
    static void Visit(E& e, Fn&& fn) {
        record::ForEachColumn<E>([&](const auto& f) { fn(f.Column(), e.*(f.member)); });
    }
};

}  // namespace pos::db
