#pragma once
// The route table: every handler, the groups and their guards.
#include <memory>

#include "config/config.hpp"
#include "handler/api_reference_handler.hpp"
#include "handler/auth_handler.hpp"
#include "handler/health_handler.hpp"
#include "handler/readiness_handler.hpp"
#include "handler/user_handler.hpp"
#include "http/auth_middleware.hpp"
#include "http/engine.hpp"
#include "http/idempotency.hpp"
#include "http/routes.hpp"
// handler includes: one line per feature below this one
#include "handler/analytics_handler.hpp"
#include "handler/category_handler.hpp"
#include "handler/customer_handler.hpp"
#include "handler/file_handler.hpp"
#include "handler/inventory_handler.hpp"
#include "handler/order_handler.hpp"
#include "handler/organization_handler.hpp"
#include "handler/outlet_handler.hpp"
#include "handler/outlet_setting_handler.hpp"
#include "handler/product_handler.hpp"
#include "handler/product_variant_handler.hpp"
#include "handler/receipt_handler.hpp"
#include "handler/web_app_handler.hpp"
#include "handler/webhook_handler.hpp"

namespace pos::http {

// The handlers the router owns. A feature adds its handler here, creates it in
// App::Initialize and registers its routes in Router::addAppRoutes.
struct Handlers {
    std::unique_ptr<handler::HealthHandler> health;
    std::unique_ptr<handler::ReadinessHandler> ready;
    std::unique_ptr<handler::ApiReferenceHandler> reference;
    std::unique_ptr<handler::WebAppHandler> web;  // the web application at /app/
    std::unique_ptr<handler::AuthHandler> auth;
    std::unique_ptr<handler::UserHandler> user;
    // handler slots: one line per feature below this one
    std::unique_ptr<handler::CategoryHandler> category;
    std::unique_ptr<handler::ProductHandler> product;
    std::unique_ptr<handler::ProductVariantHandler> product_variant;
    std::unique_ptr<handler::InventoryHandler> inventory;
    std::unique_ptr<handler::CustomerHandler> customer;
    std::unique_ptr<handler::OrganizationHandler> organization;
    std::unique_ptr<handler::OutletHandler> outlet;
    std::unique_ptr<handler::OutletSettingHandlerImpl> outlet_setting;
    std::unique_ptr<handler::OrderHandler> order;
    std::unique_ptr<handler::FileHandler> file;
    std::unique_ptr<handler::AnalyticsHandler> analytics;
    std::unique_ptr<handler::WebhookHandler> webhook;
    std::unique_ptr<handler::ReceiptHandler> receipt;
};

class Router {
public:
    Router(const config::Config& config, Handlers handlers, std::unique_ptr<AuthMiddleware> auth_middleware,
           std::unique_ptr<IdempotencyMiddleware> idempotency);
    // The slices that declare their own routes.
    void Mount(std::vector<std::function<void(Routes&)>> mounts) { mounts_ = std::move(mounts); }
    // Builds the engine: global middleware, then the routes.
    std::unique_ptr<Engine> Init();

private:
    void addAppRoutes(Engine& engine);

    const config::Config& config_;
    Handlers handlers_;
    std::unique_ptr<AuthMiddleware> auth_middleware_;
    std::unique_ptr<IdempotencyMiddleware> idempotency_;
    std::vector<std::function<void(Routes&)>> mounts_;
};

std::unique_ptr<Router> NewRouter(const config::Config& config, Handlers handlers,
                                  std::unique_ptr<AuthMiddleware> auth_middleware,
                                  std::unique_ptr<IdempotencyMiddleware> idempotency);

}  // namespace pos::http
