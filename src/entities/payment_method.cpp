/*
 * Accepts a payment type only if kPaymentMethodTypes lists it.
 */
#include "entities/payment_method.hpp"

namespace pos::entities {

bool IsPaymentMethodType(std::string_view type) { return kPaymentMethodTypes.Contains(type); }

}  // namespace pos::entities
