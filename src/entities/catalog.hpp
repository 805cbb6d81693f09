#pragma once
// The catalog records: categories, products, their variants and per-outlet stock.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/metadata.hpp"
#include "entities/tenant.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

struct Product;
struct ProductVariant;
struct Inventory;

struct Category {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> description;
    std::string business_type = "restaurant";
    Metadata metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};

    std::shared_ptr<Organization> organization;
    std::vector<Product> products;  // loaded by GetWithProducts

    OrderedJson ToJson() const;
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
    Metadata metadata = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};

    std::shared_ptr<Organization> organization;
    std::shared_ptr<Category> category;
    std::vector<ProductVariant> variants;
    std::vector<Inventory> inventory;
    // Order lines as stored rows; the sales records give them their full shape.
    OrderedJson order_items = OrderedJson::array();

    OrderedJson ToJson() const;
};

struct ProductVariant {
    Uuid id;
    Uuid product_id;
    std::string name;
    double price_modifier = 0;
    double cost = 0;
    Metadata metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};

    std::shared_ptr<Product> product;

    OrderedJson ToJson() const;
};

// Stock of one product in one outlet.
struct Inventory {
    Uuid id;
    Uuid outlet_id;
    Uuid product_id;
    int64_t quantity = 0;
    int64_t reorder_level = 0;
    TimePoint updated_at{};

    std::shared_ptr<Outlet> outlet;
    std::shared_ptr<Product> product;

    bool IsLowStock() const { return quantity <= reorder_level; }
    // Adds delta (negative removes); stock never goes below zero.
    void UpdateQuantity(int64_t delta);

    OrderedJson ToJson() const;
};

}  // namespace pos::entities

namespace pos::db {

template <>
struct Table<entities::Category> {
    static constexpr std::string_view kName = "categories";
    static constexpr std::array<std::string_view, 8> kColumns = {
        "id", "organization_id", "name", "description", "business_type", "metadata", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::Category& e);
    static Result<entities::Category> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::Category& e, TimePoint now);
    static void BeforeSave(entities::Category& e, TimePoint now) { e.updated_at = now; }
};

template <>
struct Table<entities::Product> {
    static constexpr std::string_view kName = "products";
    static constexpr std::array<std::string_view, 13> kColumns = {
        "id",    "organization_id", "category_id", "sku",      "name",      "description", "price",
        "cost",  "business_type",   "metadata",    "is_active", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::Product& e);
    static Result<entities::Product> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::Product& e, TimePoint now);
    static void BeforeSave(entities::Product& e, TimePoint now) { e.updated_at = now; }
};

template <>
struct Table<entities::ProductVariant> {
    static constexpr std::string_view kName = "product_variants";
    static constexpr std::array<std::string_view, 8> kColumns = {
        "id", "product_id", "name", "price_modifier", "cost", "metadata", "created_at", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::ProductVariant& e);
    static Result<entities::ProductVariant> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::ProductVariant& e, TimePoint now);
    static void BeforeSave(entities::ProductVariant& e, TimePoint now) { e.updated_at = now; }
};

template <>
struct Table<entities::Inventory> {
    static constexpr std::string_view kName = "inventory";
    static constexpr std::array<std::string_view, 6> kColumns = {"id",       "outlet_id",     "product_id",
                                                                 "quantity", "reorder_level", "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const entities::Inventory& e);
    static Result<entities::Inventory> FromRow(const Row& r, int first);
    static void BeforeCreate(entities::Inventory& e, TimePoint now);
    static void BeforeSave(entities::Inventory& e, TimePoint now) { e.updated_at = now; }
};

}  // namespace pos::db
