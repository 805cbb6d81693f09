#include "app/slices.hpp"

#include "handler/payment_method_handler.hpp"
// catalog includes
// order includes
#include "handler/analytics_handler.hpp"
#include "handler/order_handler.hpp"
#include "handler/receipt_handler.hpp"
// tenant includes
// customer, file and webhook includes

namespace pos::app {

void MountSlices(Wire& w) {
    handler::PaymentMethodHandler::Mount(w);
    // catalog slices
    // order slices
    handler::OrderHandler::Mount(w);
    handler::ReceiptHandler::Mount(w);
    handler::AnalyticsHandler::Mount(w);
    // tenant slices
    // customer, file and webhook slices
}

}  // namespace pos::app
