#pragma once
// Internal models of stock rows, between service and processor.
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::models {

struct CreateInventoryRequest {
    Uuid outlet_id;
    Uuid product_id;
    int64_t quantity = 0;
    int64_t reorder_level = 0;
};

struct UpdateInventoryRequest {
    std::optional<int64_t> quantity;
    std::optional<int64_t> reorder_level;
};

struct InventoryAdjustmentRequest {
    int64_t delta = 0;
    std::string reason;  // checked by the validator, kept nowhere
};

struct InventoryResponse {
    Uuid id;
    Uuid outlet_id;
    Uuid product_id;
    int64_t quantity = 0;
    int64_t reorder_level = 0;
    bool is_low_stock = false;
    TimePoint updated_at{};
};

}  // namespace pos::models
