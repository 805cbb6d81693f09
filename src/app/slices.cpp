#include "app/slices.hpp"

#include "handler/payment_method_handler.hpp"
// catalog includes
// order includes
// tenant includes
// customer, file and webhook includes

namespace pos::app {

void MountSlices(Wire& w) {
    handler::PaymentMethodHandler::Mount(w);
    // catalog slices
    // order slices
    // tenant slices
    // customer, file and webhook slices
}

}  // namespace pos::app
