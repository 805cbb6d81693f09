#pragma once
// One page of a list, as every list route answers it: the rows under the route's own key, then
// the counts. One rule for the number of pages.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/binding.hpp"
#include "util/json.hpp"

namespace pos::contract {

// A string usable as a template argument: the key the rows go under.
template <size_t N>
struct Key {
    char text[N]{};
    constexpr Key(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view View() const { return {text, N - 1}; }
};

// How many pages an empty list has: most routes say 0, a few have always said 1.
enum class EmptyPages : uint8_t { Zero, One };
// Whether the counts sit beside the rows or in a "pagination" object of their own.
enum class Counts : uint8_t { Beside, Nested };

constexpr int64_t TotalPages(int64_t total, int64_t limit, EmptyPages empty = EmptyPages::Zero) {
    const int64_t pages = limit > 0 ? (total + limit - 1) / limit : 0;
    return empty == EmptyPages::One ? std::max<int64_t>(1, pages) : pages;
}

template <class T, Key K, EmptyPages E = EmptyPages::Zero, Counts C = Counts::Beside>
struct Page {
    std::vector<T> items;
    int64_t total_count = 0;
    int64_t page = 0;
    int64_t limit = 0;

    int64_t TotalPages() const { return contract::TotalPages(total_count, limit, E); }

    void WriteJson(json::Writer& w) const {
        w.BeginObject().Field(K.View(), items);
        if constexpr (C == Counts::Nested) w.Key("pagination").BeginObject();
        w.Field("total_count", total_count).Field("page", page).Field("limit", limit);
        w.Field("total_pages", TotalPages());
        if constexpr (C == Counts::Nested) w.EndObject();
        w.EndObject();
    }
};

// The query of a list with nothing to filter by: ?page=&limit= (handler::ReadPage reads it).
struct PageQuery {
    int64_t page = 1;
    int64_t limit = 10;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::PageQuery> {
    using T = contract::PageQuery;
    static constexpr std::string_view kName = "PageQuery";
    static constexpr auto kFields = std::make_tuple(F("page", "Page", &T::page, "min=1"),
                                                    F("limit", "Limit", &T::limit, "min=1,max=100"));
};

}  // namespace pos::binding
