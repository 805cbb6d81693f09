/*
 * Declares the bodies for creating and updating a variant, each with a Contract specialization
 * that describes it to the binding code. A table entry ties a snake_case name and a Go-style name
 * to a member pointer. A member added to a struct needs an entry in its table as well, or the
 * table does not carry it.
 */
#pragma once
// Wire records of product variants. A variant is answered as the stored record.
#include <optional>
#include <string>
#include <vector>

#include "entities/catalog.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using ProductVariantResponse = entities::ProductVariant;

struct CreateProductVariantRequest {
    Uuid product_id;
    std::string name;
    // Both amounts start at 0, so the record cannot tell an omitted amount from a sent 0; the
    // optional metadata keeps that difference.
    double price_modifier = 0;
    double cost = 0;
    std::optional<Json> metadata;
};

// An unset field is distinct from a set one: a price_modifier of 0 is held as 0, not as absent.
struct UpdateProductVariantRequest {
    std::optional<std::string> name;
    std::optional<double> price_modifier;
    std::optional<double> cost;
    std::optional<Json> metadata;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateProductVariantRequest> {
    using T = contract::CreateProductVariantRequest;
    static constexpr std::string_view kName = "CreateProductVariantRequest";
    static constexpr auto kFields =
        std::make_tuple(F("product_id", "ProductID", &T::product_id), F("name", "Name", &T::name),
                        F("price_modifier", "PriceModifier", &T::price_modifier), F("cost", "Cost", &T::cost),
                        F("metadata", "Metadata", &T::metadata));
};

// There is no product_id entry, so an update cannot name another product for the variant.
template <>
struct Contract<contract::UpdateProductVariantRequest> {
    using T = contract::UpdateProductVariantRequest;
    static constexpr std::string_view kName = "UpdateProductVariantRequest";
    static constexpr auto kFields =
        std::make_tuple(F("name", "Name", &T::name), F("price_modifier", "PriceModifier", &T::price_modifier),
                        F("cost", "Cost", &T::cost), F("metadata", "Metadata", &T::metadata));
};

}  // namespace pos::binding
