#pragma once
// The catalog records: categories, products, their variants and per-outlet stock. Each record is
// also its wire shape: its field table drives the JSON reply and the table's columns.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

struct Outlet;

// Stock counts a request may give: far inside bigint, so adding one to a stored count cannot
// overflow the column.
inline constexpr int64_t kMaxStockCount = 1'000'000'000'000'000;

struct Category {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> description;
    std::string business_type = "restaurant";
    Json metadata = Json::object();  // stored (the sort order), never shown
    // What replies show as metadata: always an empty object, whatever is stored.
    Json shown_metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};
};

struct ProductVariant {
    Uuid id;
    Uuid product_id;
    std::string name;
    double price_modifier = 0;
    double cost = 0;
    Json metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};
};

struct Product {
    Uuid id;
    Uuid organization_id;
    Uuid category_id;
    std::optional<std::string> sku;
    std::string name;
    std::optional<std::string> description;
    double price = 0;
    double cost = 0;
    std::string business_type = "restaurant";
    Json metadata = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};

    // Loaded together by the reads that say so; the variants are shown when there are any.
    std::vector<ProductVariant> variants;
    std::shared_ptr<Category> category;
};

// Stock of one product in one outlet.
struct Inventory {
    Uuid id;
    Uuid outlet_id;
    Uuid product_id;
    int64_t quantity = 0;
    int64_t reorder_level = 0;
    bool is_low_stock = false;  // IsLowStock() of the row as read
    TimePoint updated_at{};

    // Loaded by the reads that say so.
    std::shared_ptr<Product> product;  // with its category
    std::shared_ptr<Outlet> outlet;

    bool IsLowStock() const { return quantity <= reorder_level; }
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::Category> {
    using T = entities::Category;
    static constexpr std::string_view kName = "Category";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("name", "Name", &T::name).Chars(255), F("description", "Description", &T::description),
        F("business_type", "BusinessType", &T::business_type).Chars(50),
        F("metadata", "Metadata", &T::metadata).Hidden(),
        F("metadata", "Metadata", &T::shown_metadata).NotStored(),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at));
};

template <>
struct Contract<entities::ProductVariant> {
    using T = entities::ProductVariant;
    static constexpr std::string_view kName = "ProductVariant";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("product_id", "ProductID", &T::product_id),
        F("name", "Name", &T::name).Chars(255), F("price_modifier", "PriceModifier", &T::price_modifier),
        F("cost", "Cost", &T::cost), F("metadata", "Metadata", &T::metadata),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at));
};

template <>
struct Contract<entities::Product> {
    using T = entities::Product;
    static constexpr std::string_view kName = "Product";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("category_id", "CategoryID", &T::category_id), F("sku", "SKU", &T::sku).Chars(100),
        F("name", "Name", &T::name).Chars(255), F("description", "Description", &T::description),
        F("price", "Price", &T::price), F("cost", "Cost", &T::cost),
        F("business_type", "BusinessType", &T::business_type).Chars(50),
        F("metadata", "Metadata", &T::metadata), F("is_active", "IsActive", &T::is_active),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at),
        F("variants", "Variants", &T::variants).NotStored().OmitEmpty());
};

template <>
struct Contract<entities::Inventory> {
    using T = entities::Inventory;
    static constexpr std::string_view kName = "Inventory";
    static constexpr auto kFields =
        std::make_tuple(F("id", "ID", &T::id), F("outlet_id", "OutletID", &T::outlet_id),
                        F("product_id", "ProductID", &T::product_id), F("quantity", "Quantity", &T::quantity),
                        F("reorder_level", "ReorderLevel", &T::reorder_level),
                        F("is_low_stock", "IsLowStock", &T::is_low_stock).NotStored(),
                        F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
