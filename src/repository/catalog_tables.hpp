#pragma once
// The catalog tables, drawn from the records' field tables. Product and stock reads join each
// other's tables, and the slices read them through Scoped, so the descriptors live here.
#include <string_view>

#include "db/query.hpp"
#include "db/record.hpp"
#include "entities/catalog.hpp"

namespace pos::db {

template <>
struct Table<entities::Category> : RecordTable<entities::Category> {
    static constexpr std::string_view kName = "categories";
};

template <>
struct Table<entities::Product> : RecordTable<entities::Product> {
    static constexpr std::string_view kName = "products";
};

template <>
struct Table<entities::ProductVariant> : RecordTable<entities::ProductVariant> {
    static constexpr std::string_view kName = "product_variants";
};

template <>
struct Table<entities::Inventory> : RecordTable<entities::Inventory> {
    static constexpr std::string_view kName = "inventory";
    // Every stock row read carries its low-stock flag.
    static Result<entities::Inventory> FromRow(const Row& r, int first) {
        auto row = RecordTable<entities::Inventory>::FromRow(r, first);
        if (row) row->is_low_stock = row->IsLowStock();
        return row;
    }
};

}  // namespace pos::db
