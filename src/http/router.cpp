#include "http/router.hpp"

#include "http/middleware.hpp"

namespace pos::http {

Router::Router(const config::Config& config, Handlers handlers, std::unique_ptr<AuthMiddleware> auth_middleware)
    : config_(config), handlers_(std::move(handlers)), auth_middleware_(std::move(auth_middleware)) {}

std::unique_ptr<Router> NewRouter(const config::Config& config, Handlers handlers,
                                  std::unique_ptr<AuthMiddleware> auth_middleware) {
    return std::make_unique<Router>(config, std::move(handlers), std::move(auth_middleware));
}

std::unique_ptr<Engine> Router::Init() {
    auto engine = std::make_unique<Engine>();
    engine->Use(middleware::JsonAPI);
    engine->Use(middleware::CorrelationID);
    engine->Use(middleware::Recover);
    engine->Use(middleware::HTTPStatLogger);
    engine->Use(middleware::PopulateContext);
    addAppRoutes(*engine);
    return engine;
}

// Binds a handler operation to a route.
template <class H>
HandlerFunc Op(H* h, void (H::*op)(Context&)) {
    return [h, op](Context& c) { (h->*op)(c); };
}
template <class H>
HandlerFunc Op(H* h, void (H::*op)(Context&) const) {
    return [h, op](Context& c) { (h->*op)(c); };
}

void Router::addAppRoutes(Engine& engine) {
    auto& h = handlers_;
    engine.GET("/health", Op(h.health.get(), &handler::HealthHandler::HealthCheck));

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

    auto protected_v1 = v1.Group("", {auth_middleware_->RequireAuthFunc()});
    auto admin_or_manager = AuthMiddleware::RequireAdminOrManager();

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

    auto categories = protected_v1.Group("/categories", {admin_or_manager});
    // category routes

    auto products = protected_v1.Group("/products", {admin_or_manager});
    // product routes

    auto inventory = protected_v1.Group("/inventory", {admin_or_manager});
    // inventory routes

    auto orders = protected_v1.Group("/orders", {admin_or_manager});
    // order routes

    auto payments = protected_v1.Group("/payments", {admin_or_manager});
    // payment routes

    auto payment_methods = protected_v1.Group("/payment-methods", {admin_or_manager});
    // payment method routes

    auto files = protected_v1.Group("/files", {admin_or_manager});
    // file routes

    auto outlets = protected_v1.Group("/outlets", {admin_or_manager});
    // outlet routes

    auto customers = protected_v1.Group("/customers", {admin_or_manager});
    // customer routes

    auto analytics = protected_v1.Group("/analytics", {admin_or_manager});
    // analytics routes

    (void)signup, (void)organizations, (void)categories, (void)products, (void)inventory, (void)orders,
        (void)payments, (void)payment_methods, (void)files, (void)outlets, (void)customers, (void)analytics;
}

}  // namespace pos::http
