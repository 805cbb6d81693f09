#pragma once
// The route table: every handler, the groups and their guards.
#include <memory>

#include "config/config.hpp"
#include "handler/health_handler.hpp"
#include "http/engine.hpp"

namespace pos::http {

struct Handlers {
    std::unique_ptr<handler::HealthHandler> health;
};

class Router {
public:
    Router(const config::Config& config, Handlers handlers);
    // Builds the engine: global middleware, then the routes.
    std::unique_ptr<Engine> Init();

private:
    void addAppRoutes(Engine& engine);

    const config::Config& config_;
    Handlers handlers_;
};

std::unique_ptr<Router> NewRouter(const config::Config& config, Handlers handlers);

}  // namespace pos::http
