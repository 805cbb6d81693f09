#include "app/app.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <thread>

#include "app/key_purger.hpp"
#include "app/metrics_listener.hpp"
#include "app/orphan_sweeper.hpp"
#include "app/slices.hpp"
#include "constants/error_codes.hpp"
#include "logger/logger.hpp"
#include "metrics/http_metrics.hpp"
#include "processor/login_throttle.hpp"
#include "repository/login_failure_repository.hpp"
#include "repository/tenant_repository.hpp"
#include "util/fiber.hpp"
// feature includes: one line per feature below this one
#include "processor/file_processor.hpp"
#include "processor/webhook_processor.hpp"
#include "repository/idempotency_repository.hpp"
#include "repository/outlet_setting_repository.hpp"
#include "repository/webhook_repository.hpp"
#include "webhook/signing.hpp"
#include "webhook/worker.hpp"

namespace pos::app {

struct App::Wiring {
    Wiring(db::Pool& db, const config::Config& config, db::Executor& reads) : wire(db, config, reads) {}
    // The slices that wire and mount themselves.
    Wire wire;
    // repositories
    std::unique_ptr<repository::OutletRepository> outlet_repo;
    // repository slots
    // The catalog statements the order side uses.
    std::unique_ptr<repository::OutletSettingRepository> outlet_setting_repo;
    std::unique_ptr<repository::IdempotencyRepositoryImpl> idempotency_repo;
    std::unique_ptr<repository::LoginFailureRepository> login_failure_repo;
    std::unique_ptr<processor::LoginThrottle> login_throttle;
    std::unique_ptr<repository::WebhookRepository> webhook_repo;
    std::unique_ptr<webhook::SecretBox> webhook_box;
    std::unique_ptr<processor::WebhookProcessor> webhook_processor;
    // processors
    // processor slots
    // services
    // service slots
    // validators
    // validator slots
};

// The App shares ownership of the pool. db_ is the first member and so the last destroyed, which
// keeps the pool alive while the server and everything wired to it go away.
App::App(std::shared_ptr<db::Pool> db) : db_(std::move(db)) {}
// Defined here because the header only forward-declares Wiring, MetricsListener and HttpMetrics,
// and unique_ptr needs the complete types to delete them. Members go in reverse order: metrics_,
// server_, engine_, http_metrics_, router_, wiring_, then db_. So the metrics listener goes before
// the sources it reads, and the server before the engine its callbacks point to.
App::~App() = default;

Status App::Initialize(const config::Config& config) {
    config_ = &config;
    replica_reads_ = std::make_unique<db::ReplicaReads>(
        *db_, replica_,
        db::ReplicaReads::Options{
            .max_lag = std::chrono::seconds(std::max<int64_t>(0, config.replica.MaxLagInSecond))});
    auto w = std::make_unique<Wiring>(*db_, config, *replica_reads_);
    db::Pool& db = *db_;

    w->outlet_repo = std::make_unique<repository::OutletRepository>(db);
    // repository wiring
    w->outlet_setting_repo = std::make_unique<repository::OutletSettingRepository>(db);
    w->idempotency_repo = std::make_unique<repository::IdempotencyRepositoryImpl>(db);
    w->webhook_repo = std::make_unique<repository::WebhookRepository>(db);
    w->webhook_box = std::make_unique<webhook::SecretBox>(config.webhooks.SecretKey);

    // processor wiring
    // The worker exists once Listen has run, before any request arrives.
    w->webhook_processor =
        std::make_unique<processor::WebhookProcessor>(*w->webhook_repo, *w->webhook_box, [this] {
            if (webhook_worker_) webhook_worker_->Wake();
        });

    w->login_failure_repo = std::make_unique<repository::LoginFailureRepository>(db);
    w->login_throttle = std::make_unique<processor::LoginThrottle>(
        *w->login_failure_repo,
        processor::ThrottleLimits{config.auth_rules.LoginFailuresPerAccount,
                                  config.auth_rules.LoginFailuresPerAddress,
                                  std::chrono::seconds(config.auth_rules.LoginFailureWindowInSecond)});

    // The authentication and user slices throttle password guesses with it.
    w->wire.Share<processor::LoginThrottle>(*w->login_throttle);
    // service wiring

    // validator wiring

    http::Handlers handlers;
    handlers.health = std::make_unique<handler::HealthHandler>();
    // server_ exists once Listen has run, before any request arrives.
    handlers.ready =
        std::make_unique<handler::ReadinessHandler>(db, [this] { return server_ && server_->Draining(); });
    handlers.reference = std::make_unique<handler::ApiReferenceHandler>();
    handlers.web = std::make_unique<handler::WebAppHandler>();
    // handler wiring

    auto idempotency = std::make_unique<http::IdempotencyMiddleware>(
        db, *w->idempotency_repo,
        std::chrono::seconds(std::max<int64_t>(1, config.server.IdempotencyKeyTtlInSecond)));
    // Lent to the webhook slice: the worker this app starts is what it wakes.
    w->wire.Share<processor::WebhookProcessor>(*w->webhook_processor);
    MountSlices(w->wire);
    // The guard checks tokens with the authentication slice's service.
    auto auth_middleware = std::make_unique<http::AuthMiddleware>(*w->wire.Shared<handler::AuthService>());

    router_ =
        http::NewRouter(config, std::move(handlers), std::move(auth_middleware), std::move(idempotency));
    router_->Mount(w->wire.Mounts());
    wiring_ = std::move(w);
    return {};
}

// The signal mask belongs to the calling thread and is copied into threads it creates later, so
// this has to run before the server starts its own. A thread that already existed would keep its
// old mask and could still be stopped by either signal. Start waits on the same two signals; a
// signal added here must be added there too.
void App::BlockStopSignals() {
    // A shell starts background jobs with SIGINT ignored, and POSIX lets a system discard an
    // ignored signal even while it is blocked (Linux keeps it pending). Take both back so that
    // sigwait sees them everywhere.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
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
    auto* files = wiring_ ? wiring_->wire.Shared<processor::FileProcessor>() : nullptr;
    if (files && !orphan_sweeper_ && config_ && config_->s3.OrphanSweepIntervalInSecond > 0) {
        orphan_sweeper_ = std::make_unique<OrphanSweeper>(
            [files](int limit) { return files->SweepOrphans(Background(), limit); },
            std::chrono::seconds(config_->s3.OrphanSweepIntervalInSecond));
    }
    if (wiring_ && !key_purger_) {
        const int64_t every = config_ ? config_->server.IdempotencyPurgeIntervalInSecond : 60;
        key_purger_ = std::make_unique<KeyPurger>(*wiring_->idempotency_repo,
                                                  std::chrono::seconds(std::max<int64_t>(1, every)));
    }
    if (wiring_ && db_ && config_ && config_->webhooks.Enabled() && config_->webhooks.Deliver &&
        !webhook_worker_) {
        webhook_worker_ = std::make_unique<webhook::Worker>(*db_, *wiring_->webhook_repo,
                                                            *wiring_->webhook_box, config_->webhooks);
        webhook_worker_->Start();
    }
    if (config_ && config_->metrics.Enabled()) {
        // The series are laid out from the finished route table, before the first request.
        std::vector<metrics::HttpMetrics::Route> routes;
        for (const auto& r : engine_->Routes()) routes.push_back({r.method, r.pattern});
        http_metrics_ = std::make_unique<metrics::HttpMetrics>(std::move(routes));
        engine_->SetMetrics(http_metrics_.get());
    }
    http::ServerOptions opts;
    opts.address = std::string(address);
    opts.port = port;
    if (config_) opts.io_threads = static_cast<unsigned>(std::max<int64_t>(0, config_->server.IoThreads));
    const http::Engine* engine = engine_.get();
    const config::Server server_config = config_ ? config_->server : config::Server{};
    if (server_config.BodyLimitInByte > 0)
        opts.body_limit = static_cast<size_t>(server_config.BodyLimitInByte);
    if (server_config.MaxConnections > 0)
        opts.max_connections = static_cast<size_t>(server_config.MaxConnections);
    opts.max_connections_per_address =
        static_cast<size_t>(std::max<int64_t>(0, server_config.MaxConnectionsPerAddress));
    opts.trusted_proxies = server_config.TrustedProxies;
    opts.body_limit_for = [engine](std::string_view method, std::string_view path) {
        return engine->BodyLimit(method, path);
    };
    opts.refusal = [engine](const http::Request& req, http::Response& res) { engine->Refused(req, res); };
    const auto timeout = config_ ? config_->server.RequestTimeout() : config::Server{}.RequestTimeout();
    auto serve = [engine, timeout](http::Request& req, http::Response& res) {
        // The request's deadline, which every wait on the database honours. Inline routes run on
        // the I/O thread itself, whose slot is put back afterwards.
        struct Deadline {
            std::chrono::steady_clock::time_point& slot = fiber::CurrentLocals().deadline;
            std::chrono::steady_clock::time_point outer = slot;
            ~Deadline() { slot = outer; }
        } scope;
        if (timeout.count() > 0) scope.slot = std::chrono::steady_clock::now() + timeout;
        engine->Serve(req, res);
    };
    server_ = std::make_unique<http::Server>(
        opts, serve, [](const http::Request& req) { return req.path == "/health" && req.method == "GET"; });
    return server_->Start();
}

// Zero means that Listen has not created a server yet.
uint16_t App::Port() const { return server_ ? server_->Port() : 0; }

std::error_code App::ListenMetrics() {
    if (!config_ || !config_->metrics.Enabled() || !server_ || metrics_) return {};
    auto address = config::ParseHostPort(config_->metrics.ListenAddress);
    if (!address) return std::make_error_code(std::errc::invalid_argument);  // refused when loaded
    metrics_ = std::make_unique<MetricsListener>(MetricsListener::Sources{
        .http = http_metrics_.get(),
        .pool = db_.get(),
        .pool_max_open = config_->database.MaxOpenConnectionsInSecond,
        .open_connections = [server = server_.get()] { return server->OpenConnections(); },
        .replica = replica_reads_.get(),
    });
    if (wiring_)
        metrics_->AddFamilies([throttle = wiring_->login_throttle.get()](metrics::TextWriter& w) {
            throttle->WriteMetrics(w);
        });
    if (auto* worker = webhook_worker_.get())
        metrics_->AddFamilies([worker](metrics::TextWriter& w) { worker->WriteMetrics(w); });
    auto ec = metrics_->Start(address->host, address->port);
    if (ec) metrics_.reset();
    return ec;
}

uint16_t App::MetricsPort() const { return metrics_ ? metrics_->Port() : 0; }

bool App::Shutdown(std::chrono::milliseconds deadline) {
    key_purger_.reset();
    orphan_sweeper_.reset();
    webhook_worker_.reset();
    if (!server_) return true;
    // Requests waiting for a database connection fail now instead of holding the stop up; those
    // that have one finish. The pool may serve again afterwards (tests reuse it).
    if (db_) db_->SetDraining(true);
    bool clean = server_->Shutdown(deadline);
    if (db_) db_->SetDraining(false);
    logger::Flush();  // the last requests' lines
    // Scraped until the API has drained, so the drain itself shows.
    if (metrics_) metrics_->Shutdown(std::chrono::seconds(1));
    return clean;
}

Status App::Start(std::string_view listen_address) {
    logger::Flush();  // start-up lines come before serving
    auto address = config::ParseHostPort(listen_address);
    if (!address)
        logger::StdFatal(fmt::format("Failed to start server: bad listen address {}", listen_address));
    logger::StdLogf("Server starting on port {} ({})", address->port, listen_address);
    // No thread exists yet: every thread the server starts inherits the blocked stop signals,
    // so only sigwait below receives them. Before this point they stop the process as usual.
    BlockStopSignals();
    auto ec = Listen(address->host, address->port);
    if (address->host == "::" &&
        (ec == std::errc::address_family_not_supported || ec == std::errc::address_not_available))
        ec = Listen("0.0.0.0", address->port);  // host without IPv6
    if (ec)
        logger::StdFatal(
            fmt::format("Failed to start server: listen tcp {}: {}", listen_address, ec.message()));
    if (auto mec = ListenMetrics(); mec) {
        logger::StdFatal(fmt::format("Failed to start metrics listener: listen tcp {}: {}",
                                     config_->metrics.ListenAddress, mec.message()));
    }
    if (metrics_) logger::StdLogf("Metrics on {}/metrics", config_->metrics.ListenAddress);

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
