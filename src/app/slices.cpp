#include "app/slices.hpp"

#include "handler/payment_method_handler.hpp"
// catalog includes
#include "handler/category_handler.hpp"
#include "handler/inventory_handler.hpp"
#include "handler/product_handler.hpp"
#include "handler/product_variant_handler.hpp"
// order includes
// tenant includes
// customer, file and webhook includes

namespace pos::app {

void MountSlices(Wire& w) {
    handler::PaymentMethodHandler::Mount(w);
    // catalog slices
    handler::CategoryHandler::Mount(w);
    handler::ProductHandler::Mount(w);
    handler::ProductVariantHandler::Mount(w);
    handler::InventoryHandler::Mount(w);
    // order slices
    // tenant slices
    // customer, file and webhook slices
}

}  // namespace pos::app
