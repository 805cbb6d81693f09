#include "http/router.hpp"

#include "http/middleware.hpp"

namespace pos::http {

Router::Router(const config::Config& config, Handlers handlers) : config_(config), handlers_(std::move(handlers)) {}

std::unique_ptr<Router> NewRouter(const config::Config& config, Handlers handlers) {
    return std::make_unique<Router>(config, std::move(handlers));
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

void Router::addAppRoutes(Engine& engine) {
    auto* health = handlers_.health.get();
    engine.GET("/health", [health](Context& c) { health->HealthCheck(c); });

    auto v1 = engine.Group("/api/v1");
    auto auth = v1.Group("/auth");
    auto signup = v1.Group("/organizations");
    (void)auth;
    (void)signup;
}

}  // namespace pos::http
