/*
 * Declares the request bodies and list filters for categories and, for the two bodies, the tables
 * that tie each wire key to a struct member. Contract is specialized per request type, so a member
 * added to a body needs its own entry in kFields before the binding can know of it. Responses
 * reuse the stored entity, so a change to entities::Category changes the answer too.
 */
#pragma once
// Wire records of the category endpoints. A category is answered as the stored record.
#include <optional>
#include <string>
#include <vector>

#include "contract/page.hpp"
#include "entities/catalog.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using CategoryResponse = entities::Category;

struct CreateCategoryRequest {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> business_type;  // checked, never stored
    std::optional<Json> metadata;              // accepted, never stored
};

// Each member is optional: nullopt means no value was given, which stays distinct from an empty
// string.
struct UpdateCategoryRequest {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> business_type;
    std::optional<Json> metadata;
};

struct ListCategoriesRequest {
    int64_t page = 1;
    int64_t limit = 10;
    std::string search;
    std::string business_type;
    std::optional<Uuid> organization_id;  // narrows within the caller's organization
};

using ListCategoriesResponse = Page<CategoryResponse, "categories">;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreateCategoryRequest> {
    using T = contract::CreateCategoryRequest;
    static constexpr std::string_view kName = "CreateCategoryRequest";
    // Entries carry no rule string, so this table itself demands nothing of name or business_type.
    static constexpr auto kFields = std::make_tuple(
        F("name", "Name", &T::name), F("description", "Description", &T::description),
        F("business_type", "BusinessType", &T::business_type), F("metadata", "Metadata", &T::metadata));
};

template <>
struct Contract<contract::UpdateCategoryRequest> {
    using T = contract::UpdateCategoryRequest;
    static constexpr std::string_view kName = "UpdateCategoryRequest";
    static constexpr auto kFields = std::make_tuple(
        F("name", "Name", &T::name), F("description", "Description", &T::description),
        F("business_type", "BusinessType", &T::business_type), F("metadata", "Metadata", &T::metadata));
};

}  // namespace pos::binding
