#include "entities/payment_method.hpp"

#include <algorithm>

namespace pos::entities {

bool IsPaymentMethodType(std::string_view type) {
    return std::ranges::find(payment_method_type::kAll, type) != payment_method_type::kAll.end();
}

}  // namespace pos::entities
