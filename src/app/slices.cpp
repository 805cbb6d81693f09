#include "app/slices.hpp"

#include "handler/payment_method_handler.hpp"
// catalog includes
// order includes
// tenant includes
// customer, file and webhook includes
#include "handler/customer_handler.hpp"
#include "handler/file_handler.hpp"
#include "handler/webhook_handler.hpp"

namespace pos::app {

void MountSlices(Wire& w) {
    handler::PaymentMethodHandler::Mount(w);
    // catalog slices
    // order slices
    // tenant slices
    // customer, file and webhook slices
    handler::CustomerHandler::Mount(w);
    handler::FileHandler::Mount(w);
    handler::WebhookHandler::Mount(w);
}

}  // namespace pos::app
