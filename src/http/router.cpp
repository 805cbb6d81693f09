/*
 * Assembles the HTTP engine: Init sets the version and origin contract, registers the global
 * middleware, then the routes, and hands the engine to the caller. Slices given to Mount add their
 * routes at the end of addAppRoutes, so Mount has to come before Init. Routes bind raw pointers to
 * handlers the router owns, so the router must outlive the engine.
 */
#include "http/router.hpp"

#include "http/middleware.hpp"

namespace pos::http {

// Keeps a reference to `config`, not a copy, so the configuration must outlive the router.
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
    // A DefaultApiVersion that does not parse falls back to v2026_12_21 rather than stopping
    // startup.
    engine->SetContract({ParseApiVersion(config_.server.DefaultApiVersion).value_or(ApiVersion::v2026_12_21),
                         config_.server.CorsAllowedOrigins});
    // The first registered is the outermost. CorrelationID precedes Recover so that a failure
    // answer has its id, and DatabaseUnavailable sits inside HTTPStatLogger so that the logged
    // status is the rewritten 503.
    engine->Use(middleware::JsonAPI);
    engine->Use(middleware::CorrelationID);
    engine->Use(middleware::Recover);
    engine->Use(middleware::HTTPStatLogger);
    engine->Use(middleware::DatabaseUnavailable);
    engine->Use(middleware::PopulateContext);
    addAppRoutes(*engine);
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

    // Groups made with an empty prefix keep the path and only add a guard. `routes` is a local
    // passed by reference, so a slice must copy what it needs after its call returns.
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
    for (const auto& mount : mounts_) mount(routes);
}

}  // namespace pos::http
