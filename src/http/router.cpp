#include "http/router.hpp"

#include "http/middleware.hpp"

namespace pos::http {

Router::Router(const config::Config& config, Handlers handlers,
               std::unique_ptr<AuthMiddleware> auth_middleware,
               std::unique_ptr<IdempotencyMiddleware> idempotency)
    : config_(config),
      handlers_(std::move(handlers)),
      auth_middleware_(std::move(auth_middleware)),
      idempotency_(std::move(idempotency)) {}

std::unique_ptr<Router> NewRouter(const config::Config& config, Handlers handlers,
                                  std::unique_ptr<AuthMiddleware> auth_middleware,
                                  std::unique_ptr<IdempotencyMiddleware> idempotency) {
    return std::make_unique<Router>(config, std::move(handlers), std::move(auth_middleware),
                                    std::move(idempotency));
}

std::unique_ptr<Engine> Router::Init() {
    auto engine = std::make_unique<Engine>();
    engine->SetContract({ParseApiVersion(config_.server.DefaultApiVersion).value_or(ApiVersion::v2026_12_21),
                         config_.server.CorsAllowedOrigins});
    engine->Use(middleware::JsonAPI);
    engine->Use(middleware::CorrelationID);
    engine->Use(middleware::Recover);
    engine->Use(middleware::HTTPStatLogger);
    engine->Use(middleware::DatabaseUnavailable);
    engine->Use(middleware::PopulateContext);
    addAppRoutes(*engine);
    // The one route whose body is larger than the server's default: a file and its form.
    engine->AllowBody("POST", "/api/v1/files/upload",
                      static_cast<size_t>(config_.server.UploadBodyLimitInByte));
    return engine;
}

void Router::addAppRoutes(Engine& engine) {
    auto& h = handlers_;
    engine.GET("/health", Op(h.health.get(), &handler::HealthHandler::HealthCheck));
    engine.GET("/ready", Op(h.ready.get(), &handler::ReadinessHandler::Ready));
    {
        auto* r = h.reference.get();
        engine.GET("/openapi.json", Op(r, &handler::ApiReferenceHandler::Document));
        engine.GET("/docs", Op(r, &handler::ApiReferenceHandler::Page));
        engine.GET(handler::ApiReferenceHandler::kViewerPath, Op(r, &handler::ApiReferenceHandler::Viewer));
    }
    {
        auto* w = h.web.get();
        engine.GET("/app/", Op(w, &handler::WebAppHandler::Page));
        engine.GET("/app/:file", Op(w, &handler::WebAppHandler::File));
    }

    auto v1 = engine.Group("/api/v1");

    auto auth = v1.Group("/auth");
    {
        auto* a = h.auth.get();
        auth.POST("/login", Op(a, &handler::AuthHandler::Login));
        auth.POST("/logout", Op(a, &handler::AuthHandler::Logout));
        auth.POST("/refresh", Op(a, &handler::AuthHandler::RefreshToken));
        auth.GET("/validate", Op(a, &handler::AuthHandler::ValidateToken));
        auth.GET("/profile", Op(a, &handler::AuthHandler::GetProfile));
    }

    auto signup = v1.Group("/organizations");
    // sign-up route
    signup.POST("", Op(h.organization.get(), &handler::OrganizationHandler::CreateOrganization));

    Routes routes{
        .engine = engine,
        .v1 = v1,
        .authed = v1.Group("", {auth_middleware_->RequireAuthFunc()}),
        .admin_or_manager = AuthMiddleware::RequireAdminOrManager(),
        // Taking orders and payments and what a till reads: admins and managers unless a shop
        // adds its cashiers; every other route keeps its guard.
        .till = AuthMiddleware::RequireRole(config_.auth_rules.TillRoles),
        .superadmin = AuthMiddleware::RequireSuperAdmin(),
        .keyed =
            [idem = idempotency_.get()](const RouterGroup& group) { return group.Group("", {idem->Func()}); },
    };
    const auto& protected_v1 = routes.authed;
    const auto& admin_or_manager = routes.admin_or_manager;
    const auto& till = routes.till;
    const auto& keyed = routes.keyed;

    auto users = protected_v1.Group("/users");
    auto managed_users = users.Group("", {admin_or_manager});
    {
        auto* u = h.user.get();
        managed_users.POST("", Op(u, &handler::UserHandler::CreateUser));
        managed_users.GET("", Op(u, &handler::UserHandler::ListUsers));
        managed_users.GET("/:id", Op(u, &handler::UserHandler::GetUser));
        managed_users.PUT("/:id", Op(u, &handler::UserHandler::UpdateUser));
        managed_users.DELETE("/:id", Op(u, &handler::UserHandler::DeleteUser));
        managed_users.PUT("/:id/activate", Op(u, &handler::UserHandler::ActivateUser));
        managed_users.PUT("/:id/deactivate", Op(u, &handler::UserHandler::DeactivateUser));
        users.PUT("/:id/password", Op(u, &handler::UserHandler::ChangePassword));
    }

    auto organizations = protected_v1.Group("/organizations", {AuthMiddleware::RequireSuperAdmin()});
    // organization routes
    {
        auto* o = h.organization.get();
        organizations.GET("", Op(o, &handler::OrganizationHandler::ListOrganizations));
        organizations.GET("/:id", Op(o, &handler::OrganizationHandler::GetOrganization));
        organizations.PUT("/:id", Op(o, &handler::OrganizationHandler::UpdateOrganization));
        organizations.DELETE("/:id", Op(o, &handler::OrganizationHandler::DeleteOrganization));
    }

    auto categories = protected_v1.Group("/categories", {admin_or_manager});
    auto till_categories = protected_v1.Group("/categories", {till});
    // category routes
    {
        auto* ca = h.category.get();
        categories.POST("", Op(ca, &handler::CategoryHandler::CreateCategory));
        till_categories.GET("", Op(ca, &handler::CategoryHandler::ListCategories));
        till_categories.GET("/:id", Op(ca, &handler::CategoryHandler::GetCategory));
        categories.PUT("/:id", Op(ca, &handler::CategoryHandler::UpdateCategory));
        categories.DELETE("/:id", Op(ca, &handler::CategoryHandler::DeleteCategory));
    }

    auto products = protected_v1.Group("/products", {admin_or_manager});
    auto till_products = protected_v1.Group("/products", {till});
    // product routes
    {
        auto* pr = h.product.get();
        products.POST("", Op(pr, &handler::ProductHandler::CreateProduct));
        till_products.GET("", Op(pr, &handler::ProductHandler::ListProducts));
        till_products.GET("/:id", Op(pr, &handler::ProductHandler::GetProduct));
        products.PUT("/:id", Op(pr, &handler::ProductHandler::UpdateProduct));
        products.DELETE("/:id", Op(pr, &handler::ProductHandler::DeleteProduct));
        auto* pv = h.product_variant.get();
        till_products.GET("/:id/variants",
                          Op(pv, &handler::ProductVariantHandler::GetProductVariantsByProduct));
        products.POST("/:id/variants", Op(pv, &handler::ProductVariantHandler::CreateProductVariant));
        till_products.GET("/:id/variants/:variant_id",
                          Op(pv, &handler::ProductVariantHandler::GetProductVariant));
        products.PUT("/:id/variants/:variant_id",
                     Op(pv, &handler::ProductVariantHandler::UpdateProductVariant));
        products.DELETE("/:id/variants/:variant_id",
                        Op(pv, &handler::ProductVariantHandler::DeleteProductVariant));
    }

    auto inventory = protected_v1.Group("/inventory", {admin_or_manager});
    // inventory routes
    {
        auto* in = h.inventory.get();
        inventory.POST("", Op(in, &handler::InventoryHandler::CreateInventory));
        inventory.GET("", Op(in, &handler::InventoryHandler::ListInventory));
        inventory.GET("/:id", Op(in, &handler::InventoryHandler::GetInventory));
        inventory.PUT("/:id", Op(in, &handler::InventoryHandler::UpdateInventory));
        inventory.DELETE("/:id", Op(in, &handler::InventoryHandler::DeleteInventory));
        keyed(inventory).POST("/adjust", Op(in, &handler::InventoryHandler::AdjustInventory));
        inventory.GET("/low-stock/:outlet_id", Op(in, &handler::InventoryHandler::GetLowStockItems));
        inventory.GET("/zero-stock/:outlet_id", Op(in, &handler::InventoryHandler::GetZeroStockItems));
    }

    auto orders = protected_v1.Group("/orders", {admin_or_manager});
    auto till_orders = protected_v1.Group("/orders", {till});
    // order routes
    {
        auto* o = h.order.get();
        till_orders.GET("", Op(o, &handler::OrderHandler::ListOrders));
        till_orders.GET("/:id", Op(o, &handler::OrderHandler::GetOrderByID));
        auto keyed_orders = keyed(orders);
        auto keyed_till_orders = keyed(till_orders);
        keyed_till_orders.POST("", Op(o, &handler::OrderHandler::CreateOrder));
        keyed_till_orders.POST("/:id/add-items", Op(o, &handler::OrderHandler::AddToOrder));
        orders.PUT("/:id", Op(o, &handler::OrderHandler::UpdateOrder));
        till_orders.PUT("/:id/customer", Op(o, &handler::OrderHandler::SetOrderCustomer));
        keyed_orders.POST("/void", Op(o, &handler::OrderHandler::VoidOrder));
        keyed_orders.POST("/:id/refund", Op(o, &handler::OrderHandler::RefundOrder));
        orders.GET("/:id/events", Op(o, &handler::OrderHandler::ListOrderEvents));
        till_orders.GET("/:id/receipt", Op(h.receipt.get(), &handler::ReceiptHandler::GetOrderReceipt));
    }

    auto payments = protected_v1.Group("/payments", {admin_or_manager});
    auto till_payments = protected_v1.Group("/payments", {till});
    // payment routes
    {
        auto* o = h.order.get();
        keyed(till_payments).POST("", Op(o, &handler::OrderHandler::CreatePayment));
        keyed(payments).POST("/:id/refund", Op(o, &handler::OrderHandler::RefundPayment));
    }

    auto files = protected_v1.Group("/files", {admin_or_manager});
    // file routes
    {
        auto* f = h.file.get();
        files.POST("/upload", Op(f, &handler::FileHandler::UploadFile));  // body allowance: Init
        files.GET("/organization", Op(f, &handler::FileHandler::GetFilesByOrganization));
        files.GET("/user", Op(f, &handler::FileHandler::GetFilesByUser));
        files.GET("/:id", Op(f, &handler::FileHandler::GetFileByID));
        files.PUT("/:id", Op(f, &handler::FileHandler::UpdateFile));
    }

    auto outlets = protected_v1.Group("/outlets", {admin_or_manager});
    auto till_outlets = protected_v1.Group("/outlets", {till});
    // outlet routes
    {
        auto* o = h.outlet.get();
        auto* s = h.outlet_setting.get();
        till_outlets.GET("/list", Op(o, &handler::OutletHandler::ListOutlets));
        till_outlets.GET("/:id", Op(o, &handler::OutletHandler::GetOutlet));
        outlets.PUT("/:id", Op(o, &handler::OutletHandler::UpdateOutlet));
        outlets.GET("/printer-setting/:outlet_id",
                    Op(s, &handler::OutletSettingHandlerImpl::GetPrinterSettings));
        outlets.PUT("/printer-setting/:outlet_id",
                    Op(s, &handler::OutletSettingHandlerImpl::UpdatePrinterSettings));
    }

    auto customers = protected_v1.Group("/customers", {admin_or_manager});
    auto till_customers = protected_v1.Group("/customers", {till});
    // customer routes
    {
        auto* cu = h.customer.get();
        customers.POST("", Op(cu, &handler::CustomerHandler::CreateCustomer));
        till_customers.GET("", Op(cu, &handler::CustomerHandler::ListCustomers));
        till_customers.GET("/default", Op(cu, &handler::CustomerHandler::GetDefaultCustomer));
        customers.POST("/set-default", Op(cu, &handler::CustomerHandler::SetDefaultCustomer));
        till_customers.GET("/:id", Op(cu, &handler::CustomerHandler::GetCustomer));
        customers.PUT("/:id", Op(cu, &handler::CustomerHandler::UpdateCustomer));
        customers.DELETE("/:id", Op(cu, &handler::CustomerHandler::DeleteCustomer));
    }

    auto analytics = protected_v1.Group("/analytics", {admin_or_manager});
    // analytics routes
    {
        auto* an = h.analytics.get();
        analytics.GET("/payment-methods", Op(an, &handler::AnalyticsHandler::GetPaymentMethodAnalytics));
        analytics.GET("/sales", Op(an, &handler::AnalyticsHandler::GetSalesAnalytics));
        analytics.GET("/products", Op(an, &handler::AnalyticsHandler::GetProductAnalytics));
        analytics.GET("/dashboard", Op(an, &handler::AnalyticsHandler::GetDashboardAnalytics));
        analytics.GET("/profit-loss", Op(an, &handler::AnalyticsHandler::GetProfitLossAnalytics));
    }

    auto webhooks = protected_v1.Group("/webhooks", {&handler::WebhookHandler::RequireAdmin});
    // webhook routes
    {
        auto* wh = h.webhook.get();
        webhooks.POST("", Op(wh, &handler::WebhookHandler::Create));
        webhooks.GET("", Op(wh, &handler::WebhookHandler::List));
        webhooks.GET("/:id", Op(wh, &handler::WebhookHandler::Get));
        webhooks.PUT("/:id", Op(wh, &handler::WebhookHandler::Update));
        webhooks.DELETE("/:id", Op(wh, &handler::WebhookHandler::Delete));
        webhooks.POST("/:id/rotate-secret", Op(wh, &handler::WebhookHandler::RotateSecret));
        webhooks.GET("/:id/deliveries", Op(wh, &handler::WebhookHandler::ListDeliveries));
        webhooks.POST("/:id/deliveries/:delivery_id/redeliver", Op(wh, &handler::WebhookHandler::Redeliver));
        webhooks.POST("/:id/test", Op(wh, &handler::WebhookHandler::SendTest));
    }

    for (const auto& mount : mounts_) mount(routes);
}

}  // namespace pos::http
