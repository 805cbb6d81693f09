/*
 * Defines the bodies a client sends to create or change a product, the filters for listing
 * products, and the paged answer under the key "products". The two Contract specializations at the
 * end tie the create and update structs to JSON: each F entry joins a wire key, a second
 * capitalised name and a member pointer. Struct and table must change together, since a member
 * without an entry has no wire key here. The list request has no such table in this header.
 */
#pragma once
// Wire records of the product endpoints. A product is answered as the stored record with its
// variants.
#include <optional>
#include <string>
#include <vector>

#include "contract/page.hpp"
#include "contract/product_variant_contract.hpp"
#include "entities/catalog.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using ProductResponse = entities::Product;

// The optional members can tell "not sent" from a real value; category_id, name and price cannot,
// so a price left at its default reads the same as a price of 0.
struct CreateProductRequest {
    Uuid category_id;
    std::optional<std::string> sku;
    std::string name;
    std::optional<std::string> description;
    double price = 0;
    std::optional<double> cost;
    std::optional<std::string> business_type;
    std::optional<std::string> image;
    std::optional<Json> metadata;
    std::optional<bool> is_active;  // a new product is always active
    std::vector<CreateProductVariantRequest> variants;
    std::optional<int64_t> initial_stock;
    std::optional<int64_t> reorder_level;
    bool create_inventory = false;
};

// Every member is optional so that a partial change can be expressed: price as nullopt means no
// price was given, while price holding 0 is a real new price.
struct UpdateProductRequest {
    std::optional<Uuid> category_id;
    std::optional<std::string> sku;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<double> price;
    std::optional<double> cost;
    std::optional<std::string> business_type;  // accepted, not used
    std::optional<std::string> image;
    std::optional<Json> metadata;
    std::optional<bool> is_active;
    std::optional<int64_t> reorder_level;
};

// The two string filters have no unset state apart from the empty string. The optional ones do, so
// is_active holding false differs from no activity filter, and min_price holding 0 from no lower
// bound.
struct ListProductsRequest {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    std::string business_type;
    std::optional<Uuid> organization_id;
    std::optional<Uuid> category_id;
    std::optional<bool> is_active;
    std::optional<double> min_price;
    std::optional<double> max_price;
};

using ListProductsResponse = Page<ProductResponse, "products">;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateProductRequest> {
    using T = contract::CreateProductRequest;
    static constexpr std::string_view kName = "CreateProductRequest";
    static constexpr auto kFields = std::make_tuple(
        F("category_id", "CategoryID", &T::category_id), F("sku", "SKU", &T::sku),
        F("name", "Name", &T::name), F("description", "Description", &T::description),
        F("price", "Price", &T::price), F("cost", "Cost", &T::cost),
        F("business_type", "BusinessType", &T::business_type).Fits<entities::Product>("business_type"),
        F("image", "Image", &T::image), F("metadata", "Metadata", &T::metadata),
        F("is_active", "IsActive", &T::is_active), F("variants", "Variants", &T::variants),
        F("initial_stock", "InitialStock", &T::initial_stock).Bounded(entities::kMaxStockCount),
        F("reorder_level", "ReorderLevel", &T::reorder_level).Bounded(entities::kMaxStockCount),
        F("create_inventory", "CreateInventory", &T::create_inventory));
};

template <>
struct Contract<contract::UpdateProductRequest> {
    using T = contract::UpdateProductRequest;
    static constexpr std::string_view kName = "UpdateProductRequest";
    // Unlike the create table, business_type has no Fits check here.
    static constexpr auto kFields = std::make_tuple(
        F("category_id", "CategoryID", &T::category_id), F("sku", "SKU", &T::sku),
        F("name", "Name", &T::name), F("description", "Description", &T::description),
        F("price", "Price", &T::price), F("cost", "Cost", &T::cost),
        F("business_type", "BusinessType", &T::business_type), F("image", "Image", &T::image),
        F("metadata", "Metadata", &T::metadata), F("is_active", "IsActive", &T::is_active),
        F("reorder_level", "ReorderLevel", &T::reorder_level).Bounded(entities::kMaxStockCount));
};

}  // namespace pos::binding
