#include "app/app.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "logger/logger.hpp"
#include "processor/user_processor.hpp"
#include "repository/tenant_repository.hpp"
#include "service/auth_service.hpp"
#include "service/user_service.hpp"
#include "validator/user_validator.hpp"
// feature includes: one line per feature below this one

namespace pos::app {

struct App::Wiring {
    // repositories
    std::unique_ptr<repository::UserRepositoryImpl> user_repo;
    std::unique_ptr<repository::OrganizationRepositoryImpl> organization_repo;
    std::unique_ptr<repository::OutletRepositoryImpl> outlet_repo;
    // repository slots
    // processors
    std::unique_ptr<processor::UserProcessorImpl> user_processor;
    // processor slots
    // services
    std::unique_ptr<service::AuthServiceImpl> auth_service;
    std::unique_ptr<service::UserServiceImpl> user_service;
    // service slots
    // validators
    std::unique_ptr<validator::UserValidatorImpl> user_validator;
    // validator slots
};

App::App(std::shared_ptr<db::Pool> db) : db_(std::move(db)) {}
App::~App() = default;

Status App::Initialize(const config::Config& config) {
    config_ = &config;
    auto w = std::make_unique<Wiring>();
    db::Pool& db = *db_;

    w->user_repo = std::make_unique<repository::UserRepositoryImpl>(db);
    w->organization_repo = std::make_unique<repository::OrganizationRepositoryImpl>(db);
    w->outlet_repo = std::make_unique<repository::OutletRepositoryImpl>(db);
    // repository wiring

    w->user_processor =
        std::make_unique<processor::UserProcessorImpl>(*w->user_repo, *w->organization_repo, *w->outlet_repo);
    // processor wiring

    w->auth_service = std::make_unique<service::AuthServiceImpl>(*w->user_processor, config.jwt.token.Secret);
    w->user_service = std::make_unique<service::UserServiceImpl>(*w->user_processor);
    // service wiring

    w->user_validator = std::make_unique<validator::UserValidatorImpl>();
    // validator wiring

    auto auth_middleware = std::make_unique<http::AuthMiddleware>(*w->auth_service);

    http::Handlers handlers;
    handlers.health = std::make_unique<handler::HealthHandler>();
    handlers.auth = std::make_unique<handler::AuthHandler>(*w->auth_service);
    handlers.user = std::make_unique<handler::UserHandler>(*w->user_service, *w->user_validator);
    // handler wiring

    router_ = http::NewRouter(config, std::move(handlers), std::move(auth_middleware));
    wiring_ = std::move(w);
    return {};
}

void App::BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::error_code App::Listen(std::string_view address, uint16_t port,
                            const std::function<void(http::Engine&)>& extra_routes) {
    engine_ = router_->Init();
    if (extra_routes) extra_routes(*engine_);
    http::ServerOptions opts;
    opts.address = std::string(address);
    opts.port = port;
    int max_open = config_ ? config_->database.MaxOpenConnectionsInSecond : 0;
    // Handlers block on the database: a worker per pooled connection, a few more for
    // requests that never reach it.
    opts.workers = static_cast<unsigned>(std::clamp(max_open > 0 ? max_open + 4 : 32, 4, 512));
    const http::Engine* engine = engine_.get();
    server_ = std::make_unique<http::Server>(
        opts, [engine](http::Request& req, http::Response& res) { engine->Serve(req, res); },
        [](const http::Request& req) { return req.path == "/health" && req.method == "GET"; });
    return server_->Start();
}

uint16_t App::Port() const { return server_ ? server_->Port() : 0; }

bool App::Shutdown(std::chrono::milliseconds deadline) { return server_ ? server_->Shutdown(deadline) : true; }

Status App::Start(std::string_view port) {
    logger::StdLogf("Server starting on port {}", port);
    int port_number = 0;
    std::from_chars(port.data(), port.data() + port.size(), port_number);
    if (auto ec = Listen("0.0.0.0", static_cast<uint16_t>(port_number)); ec) {
        logger::StdFatal(fmt::format("Failed to start server: listen tcp :{}: {}", port, ec.message()));
    }

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig = 0;
    sigwait(&set, &sig);  // later signals stay pending and blocked: they change nothing

    logger::StdLog("Shutting down server...");
    if (!Shutdown(std::chrono::seconds(30))) {
        logger::StdLog("Server forced to shutdown: context deadline exceeded");
        return Fail("context deadline exceeded");
    }
    logger::StdLog("Server exited gracefully");
    return {};
}

}  // namespace pos::app
