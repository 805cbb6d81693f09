#include "app/slices.hpp"

// catalog includes
#include "handler/category_handler.hpp"
#include "handler/inventory_handler.hpp"
#include "handler/product_handler.hpp"
#include "handler/product_variant_handler.hpp"
// order includes
#include "handler/analytics_handler.hpp"
#include "handler/order_handler.hpp"
#include "handler/receipt_handler.hpp"
// tenant includes
#include "handler/auth_handler.hpp"
#include "handler/organization_handler.hpp"
#include "handler/outlet_handler.hpp"
#include "handler/outlet_setting_handler.hpp"
#include "handler/user_handler.hpp"
// customer, file and webhook includes
#include "handler/customer_handler.hpp"
#include "handler/file_handler.hpp"
#include "handler/webhook_handler.hpp"

namespace pos::handler {

// Slices with no header of their own.
void MountPaymentMethods(app::Wire& w);

}  // namespace pos::handler

namespace pos::app {

void MountSlices(Wire& w) {
    handler::MountPaymentMethods(w);
    // catalog slices
    handler::CategoryHandler::Mount(w);
    handler::ProductHandler::Mount(w);
    handler::ProductVariantHandler::Mount(w);
    handler::InventoryHandler::Mount(w);
    // order slices
    handler::OrderHandler::Mount(w);
    handler::ReceiptHandler::Mount(w);
    handler::AnalyticsHandler::Mount(w);
    // tenant slices
    handler::AuthHandler::Mount(w);  // shares the guard's authentication
    handler::UserHandler::Mount(w);
    handler::OrganizationHandler::Mount(w);
    handler::OutletHandler::Mount(w);
    handler::OutletSettingHandlerImpl::Mount(w);
    // customer, file and webhook slices
    handler::CustomerHandler::Mount(w);
    handler::FileHandler::Mount(w);
    handler::WebhookHandler::Mount(w);
}

}  // namespace pos::app
