/*
 * Data carriers for creating, changing and returning a product, with its variants nested in the
 * create request and in the response. The update request carries no variants.
 */
#pragma once
// Internal models of products, between service and processor.
#include <optional>
#include <string>
#include <vector>

#include "models/product_variant_model.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

// Defaults already applied: cost, business type and metadata are always set.
struct CreateProductRequest {
    Uuid organization_id;
    Uuid category_id;
    std::optional<std::string> sku;
    std::string name;
    std::optional<std::string> description;
    double price = 0;
    double cost = 0;
    std::string business_type = "restaurant";
    Json metadata = Json::object();
    // Each element has a product_id of its own, separate from the fields of the product around it.
    std::vector<CreateProductVariantRequest> variants;
    int64_t initial_stock = 0;
    int64_t reorder_level = 0;
    // Off by default, and held apart from the two stock figures above, so a quantity of 0 does not
    // have to double as a signal.
    bool create_inventory = false;
};

struct UpdateProductRequest {
    std::optional<Uuid> category_id;
    std::optional<std::string> sku;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<double> price;
    std::optional<double> cost;
    // Not optional like its neighbours: an empty object brings no keys to merge, so it already
    // stands for no change.
    Json metadata = Json::object();  // keys merged into the stored object
    std::optional<bool> is_active;
    std::optional<int64_t> reorder_level;
};

struct ProductResponse {
    Uuid id;
    Uuid organization_id;
    Uuid category_id;
    std::optional<std::string> sku;
    std::string name;
    std::optional<std::string> description;
    double price = 0;
    double cost = 0;
    std::string business_type;
    Json metadata = Json::object();
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};
    std::vector<ProductVariantResponse> variants;
};

}  // namespace pos::models
