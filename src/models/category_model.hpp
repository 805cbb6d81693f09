/*
 * Plain data carriers for creating, changing and returning a category, with no checks beyond the
 * member defaults.
 */
#pragma once
// Internal models of categories, between service and processor.
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct CreateCategoryRequest {
    Uuid organization_id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> image_url;
    int64_t sort_order = 0;
};

// Every field is optional, so a sort_order of 0 or an is_active of false can be told apart from no
// value given.
struct UpdateCategoryRequest {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> image_url;
    std::optional<int64_t> sort_order;
    std::optional<bool> is_active;
};

struct CategoryResponse {
    Uuid id;
    Uuid organization_id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> image_url;
    int64_t sort_order = 0;
    bool is_active = true;
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::models
