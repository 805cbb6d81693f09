/*
 * Data carriers for creating, changing and returning a product variant.
 */
#pragma once
// Internal models of product variants, between service and processor.
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct CreateProductVariantRequest {
    Uuid product_id;
    std::string name;
    double price_modifier = 0;
    double cost = 0;
    Json metadata = Json::object();
};

// No product_id is carried, so this request cannot name another product. metadata is optional as a
// whole, so an empty object is distinct from none given.
struct UpdateProductVariantRequest {
    std::optional<std::string> name;
    std::optional<double> price_modifier;
    std::optional<double> cost;
    std::optional<Json> metadata;
};

struct ProductVariantResponse {
    Uuid id;
    Uuid product_id;
    std::string name;
    double price_modifier = 0;
    double cost = 0;
    Json metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::models
