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
#include "processor/user_processor.hpp"
#include "repository/login_failure_repository.hpp"
#include "repository/tenant_repository.hpp"
#include "service/auth_service.hpp"
#include "service/user_service.hpp"
#include "util/fiber.hpp"
#include "util/response_writer.hpp"
#include "validator/user_validator.hpp"
// feature includes: one line per feature below this one
#include "client/s3_file_client.hpp"
#include "handler/webhook_handler.hpp"
#include "processor/analytics_processor.hpp"
#include "processor/category_processor.hpp"
#include "processor/customer_processor.hpp"
#include "processor/file_processor.hpp"
#include "processor/inventory_processor.hpp"
#include "processor/order_processor.hpp"
#include "processor/organization_processor.hpp"
#include "processor/outlet_processor.hpp"
#include "processor/outlet_setting_processor.hpp"
#include "processor/product_processor.hpp"
#include "processor/product_variant_processor.hpp"
#include "processor/receipt_processor.hpp"
#include "processor/webhook_processor.hpp"
#include "repository/analytics_repository.hpp"
#include "repository/category_repository.hpp"
#include "repository/customer_repository.hpp"
#include "repository/file_repository.hpp"
#include "repository/idempotency_repository.hpp"
#include "repository/inventory_repository.hpp"
#include "repository/order_event_repository.hpp"
#include "repository/order_item_repository.hpp"
#include "repository/order_repository.hpp"
#include "repository/outlet_setting_repository.hpp"
#include "repository/payment_repository.hpp"
#include "repository/product_repository.hpp"
#include "repository/product_variant_repository.hpp"
#include "repository/webhook_repository.hpp"
#include "service/analytics_service.hpp"
#include "service/category_service.hpp"
#include "service/customer_service.hpp"
#include "service/file_service.hpp"
#include "service/inventory_service.hpp"
#include "service/order_service.hpp"
#include "service/organization_service.hpp"
#include "service/outlet_service.hpp"
#include "service/outlet_setting_service.hpp"
#include "service/product_service.hpp"
#include "service/product_variant_service.hpp"
#include "service/receipt_service.hpp"
#include "validator/category_validator.hpp"
#include "validator/customer_validator.hpp"
#include "validator/file_validator.hpp"
#include "validator/inventory_validator.hpp"
#include "validator/order_validator.hpp"
#include "validator/organization_validator.hpp"
#include "validator/outlet_validator.hpp"
#include "validator/product_validator.hpp"
#include "validator/product_variant_validator.hpp"
#include "webhook/signing.hpp"
#include "webhook/worker.hpp"

namespace pos::app {
namespace {

processor::FileOptions FileOptionsOf(const config::Config& config) {
    using std::chrono::milliseconds, std::chrono::seconds;
    processor::FileOptions o;
    // 0: no limit of the upload's own; the request's deadline still ends it in time.
    const int64_t upload_ms = config.s3.UploadTimeoutInMillisecond;
    o.upload_timeout = milliseconds(upload_ms > 0 ? upload_ms : int64_t{24} * 3600 * 1000);
    o.sweep_every = seconds(std::max<int64_t>(1, config.s3.OrphanSweepIntervalInSecond));
    o.retention = seconds(std::max<int64_t>(0, config.s3.OrphanRetentionInSecond));
    // Past its request's whole time, with room to spare: the request is certainly over.
    const auto request = milliseconds(std::max<int64_t>(0, config.server.RequestTimeoutInMillisecond));
    o.unfinished_after = std::chrono::duration_cast<seconds>(
        request + milliseconds(std::max<int64_t>(0, upload_ms)) + std::chrono::minutes(5));
    return o;
}

}  // namespace

struct App::Wiring {
    explicit Wiring(db::Pool& db, const config::Config& config) : wire(db, config) {}
    // The slices that wire and mount themselves.
    Wire wire;
    // repositories
    std::unique_ptr<repository::UserRepositoryImpl> user_repo;
    std::unique_ptr<repository::OrganizationRepositoryImpl> organization_repo;
    std::unique_ptr<repository::OutletRepositoryImpl> outlet_repo;
    // repository slots
    std::unique_ptr<repository::CategoryRepositoryImpl> category_repo;
    std::unique_ptr<repository::ProductRepositoryImpl> product_repo;
    std::unique_ptr<repository::ProductVariantRepositoryImpl> product_variant_repo;
    std::unique_ptr<repository::InventoryRepositoryImpl> inventory_repo;
    std::unique_ptr<repository::CustomerRepository> customer_repo;
    std::unique_ptr<repository::OutletSettingRepositoryImpl> outlet_setting_repo;
    std::unique_ptr<repository::OrderRepositoryImpl> order_repo;
    std::unique_ptr<repository::OrderItemRepositoryImpl> order_item_repo;
    std::unique_ptr<repository::OrderEventRepositoryImpl> order_event_repo;
    std::unique_ptr<repository::PaymentRepositoryImpl> payment_repo;
    std::unique_ptr<repository::FileRepositoryImpl> file_repo;
    std::unique_ptr<client::S3FileClientImpl> file_client;  // null when it could not be created
    std::unique_ptr<repository::AnalyticsRepositoryImpl> analytics_repo;
    std::unique_ptr<repository::IdempotencyRepositoryImpl> idempotency_repo;
    std::unique_ptr<repository::LoginFailureRepositoryImpl> login_failure_repo;
    std::unique_ptr<processor::LoginThrottle> login_throttle;
    std::unique_ptr<repository::WebhookRepositoryImpl> webhook_repo;
    std::unique_ptr<webhook::SecretBox> webhook_box;
    std::unique_ptr<processor::WebhookProcessorImpl> webhook_processor;
    // processors
    std::unique_ptr<processor::UserProcessorImpl> user_processor;
    // processor slots
    std::unique_ptr<processor::CategoryProcessorImpl> category_processor;
    std::unique_ptr<processor::ProductProcessorImpl> product_processor;
    std::unique_ptr<processor::ProductVariantProcessorImpl> product_variant_processor;
    std::unique_ptr<processor::InventoryProcessorImpl> inventory_processor;
    std::unique_ptr<processor::CustomerProcessor> customer_processor;
    std::unique_ptr<processor::OrganizationProcessorImpl> organization_processor;
    std::unique_ptr<processor::OutletProcessorImpl> outlet_processor;
    std::unique_ptr<processor::OutletSettingProcessorImpl> outlet_setting_processor;
    std::unique_ptr<processor::OrderProcessorImpl> order_processor;
    std::unique_ptr<processor::FileProcessorImpl> file_processor;
    std::unique_ptr<processor::AnalyticsProcessorImpl> analytics_processor;
    std::unique_ptr<processor::ReceiptProcessorImpl> receipt_processor;
    // services
    std::unique_ptr<service::AuthServiceImpl> auth_service;
    std::unique_ptr<service::UserServiceImpl> user_service;
    // service slots
    std::unique_ptr<service::CategoryServiceImpl> category_service;
    std::unique_ptr<service::ProductServiceImpl> product_service;
    std::unique_ptr<service::ProductVariantServiceImpl> product_variant_service;
    std::unique_ptr<service::InventoryServiceImpl> inventory_service;
    std::unique_ptr<service::CustomerServiceImpl> customer_service;
    std::unique_ptr<service::OrganizationServiceImpl> organization_service;
    std::unique_ptr<service::OutletServiceImpl> outlet_service;
    std::unique_ptr<service::OutletSettingServiceImpl> outlet_setting_service;
    std::unique_ptr<service::OrderServiceImpl> order_service;
    std::unique_ptr<service::FileServiceImpl> file_service;
    std::unique_ptr<service::AnalyticsServiceImpl> analytics_service;
    std::unique_ptr<service::ReceiptServiceImpl> receipt_service;
    // validators
    std::unique_ptr<validator::UserValidatorImpl> user_validator;
    // validator slots
    std::unique_ptr<validator::CategoryValidatorImpl> category_validator;
    std::unique_ptr<validator::ProductValidatorImpl> product_validator;
    std::unique_ptr<validator::ProductVariantValidatorImpl> product_variant_validator;
    std::unique_ptr<validator::InventoryValidatorImpl> inventory_validator;
    std::unique_ptr<validator::CustomerValidatorImpl> customer_validator;
    std::unique_ptr<validator::OrganizationValidatorImpl> organization_validator;
    std::unique_ptr<validator::OutletValidatorImpl> outlet_validator;
    std::unique_ptr<validator::OrderValidatorImpl> order_validator;
    std::unique_ptr<validator::FileValidatorImpl> file_validator;
    util::ResponseTransformer file_transformer;
};

App::App(std::shared_ptr<db::Pool> db) : db_(std::move(db)) {}
App::~App() = default;

Status App::Initialize(const config::Config& config) {
    config_ = &config;
    auto w = std::make_unique<Wiring>(*db_, config);
    db::Pool& db = *db_;

    w->user_repo = std::make_unique<repository::UserRepositoryImpl>(db);
    w->organization_repo = std::make_unique<repository::OrganizationRepositoryImpl>(db);
    w->outlet_repo = std::make_unique<repository::OutletRepositoryImpl>(db);
    // repository wiring
    w->category_repo = std::make_unique<repository::CategoryRepositoryImpl>(db);
    w->product_repo = std::make_unique<repository::ProductRepositoryImpl>(db);
    w->product_variant_repo = std::make_unique<repository::ProductVariantRepositoryImpl>(db);
    w->inventory_repo = std::make_unique<repository::InventoryRepositoryImpl>(db);
    w->customer_repo = repository::NewCustomerRepository(db);
    w->outlet_setting_repo = std::make_unique<repository::OutletSettingRepositoryImpl>(db);
    w->order_repo = std::make_unique<repository::OrderRepositoryImpl>(db);
    w->order_item_repo = std::make_unique<repository::OrderItemRepositoryImpl>(db);
    w->order_event_repo = std::make_unique<repository::OrderEventRepositoryImpl>(db);
    w->payment_repo = std::make_unique<repository::PaymentRepositoryImpl>(db);
    w->file_repo = std::make_unique<repository::FileRepositoryImpl>(db);
    replica_reads_ = std::make_unique<db::ReplicaReads>(
        db, replica_,
        db::ReplicaReads::Options{
            .max_lag = std::chrono::seconds(std::max<int64_t>(0, config.replica.MaxLagInSecond))});
    w->analytics_repo = std::make_unique<repository::AnalyticsRepositoryImpl>(*replica_reads_);
    w->idempotency_repo = std::make_unique<repository::IdempotencyRepositoryImpl>(db);
    w->webhook_repo = std::make_unique<repository::WebhookRepositoryImpl>(db);
    w->webhook_box = std::make_unique<webhook::SecretBox>(config.webhooks.SecretKey);

    w->file_client = client::NewFileClient(config.s3);
    w->user_processor = std::make_unique<processor::UserProcessorImpl>(
        db, *w->user_repo, *w->organization_repo, *w->outlet_repo);
    // processor wiring
    w->category_processor = std::make_unique<processor::CategoryProcessorImpl>(db, *w->category_repo);
    w->product_processor = std::make_unique<processor::ProductProcessorImpl>(
        db, *w->product_repo, *w->category_repo, *w->product_variant_repo, *w->inventory_repo,
        *w->outlet_repo);
    w->product_variant_processor = std::make_unique<processor::ProductVariantProcessorImpl>(
        db, *w->product_variant_repo, *w->product_repo);
    w->inventory_processor = std::make_unique<processor::InventoryProcessorImpl>(
        db, *w->inventory_repo, *w->product_repo, *w->outlet_repo);
    w->customer_processor = processor::NewCustomerProcessor(db, *w->customer_repo);
    w->organization_processor = std::make_unique<processor::OrganizationProcessorImpl>(
        db, *w->organization_repo, *w->user_repo, *w->outlet_repo);
    w->outlet_processor = std::make_unique<processor::OutletProcessorImpl>(db, *w->outlet_repo);
    w->outlet_setting_processor =
        std::make_unique<processor::OutletSettingProcessorImpl>(db, *w->outlet_setting_repo, *w->outlet_repo);
    w->order_processor = std::make_unique<processor::OrderProcessorImpl>(
        db, *w->order_repo, *w->order_item_repo, *w->payment_repo, *w->product_repo, *w->product_variant_repo,
        *w->inventory_repo, *w->outlet_repo, *w->customer_repo, *w->order_event_repo);
    w->file_processor = std::make_unique<processor::FileProcessorImpl>(
        db, *w->file_repo, w->file_client.get(), FileOptionsOf(config));
    w->analytics_processor = std::make_unique<processor::AnalyticsProcessorImpl>(*w->analytics_repo);
    // The worker exists once Listen has run, before any request arrives.
    w->webhook_processor =
        std::make_unique<processor::WebhookProcessorImpl>(*w->webhook_repo, *w->webhook_box, [this] {
            if (webhook_worker_) webhook_worker_->Wake();
        });
    w->receipt_processor = std::make_unique<processor::ReceiptProcessorImpl>(*w->order_repo, *w->outlet_repo,
                                                                             *w->outlet_setting_repo);

    w->login_failure_repo = std::make_unique<repository::LoginFailureRepositoryImpl>(db);
    w->login_throttle = std::make_unique<processor::LoginThrottle>(
        *w->login_failure_repo,
        processor::ThrottleLimits{config.auth_rules.LoginFailuresPerAccount,
                                  config.auth_rules.LoginFailuresPerAddress,
                                  std::chrono::seconds(config.auth_rules.LoginFailureWindowInSecond)});

    w->auth_service = std::make_unique<service::AuthServiceImpl>(*w->user_processor, config.jwt.token.Secret);
    w->user_service = std::make_unique<service::UserServiceImpl>(*w->user_processor);
    // service wiring
    w->category_service = std::make_unique<service::CategoryServiceImpl>(*w->category_processor);
    w->product_service = std::make_unique<service::ProductServiceImpl>(*w->product_processor);
    w->product_variant_service =
        std::make_unique<service::ProductVariantServiceImpl>(*w->product_variant_processor);
    w->inventory_service = std::make_unique<service::InventoryServiceImpl>(*w->inventory_processor);
    w->customer_service = service::NewCustomerService(*w->customer_processor);
    w->organization_service = std::make_unique<service::OrganizationServiceImpl>(*w->organization_processor);
    w->outlet_service = std::make_unique<service::OutletServiceImpl>(*w->outlet_processor);
    w->outlet_setting_service =
        std::make_unique<service::OutletSettingServiceImpl>(*w->outlet_setting_processor);
    w->order_service = std::make_unique<service::OrderServiceImpl>(*w->order_processor);
    w->file_service = std::make_unique<service::FileServiceImpl>(*w->file_processor);
    w->analytics_service = std::make_unique<service::AnalyticsServiceImpl>(*w->analytics_processor);
    w->receipt_service = std::make_unique<service::ReceiptServiceImpl>(*w->receipt_processor);

    w->user_validator = std::make_unique<validator::UserValidatorImpl>();
    // validator wiring
    w->category_validator = std::make_unique<validator::CategoryValidatorImpl>();
    w->product_validator = std::make_unique<validator::ProductValidatorImpl>();
    w->product_variant_validator = std::make_unique<validator::ProductVariantValidatorImpl>();
    w->inventory_validator = std::make_unique<validator::InventoryValidatorImpl>();
    w->customer_validator = validator::NewCustomerValidator();
    w->organization_validator = std::make_unique<validator::OrganizationValidatorImpl>();
    w->outlet_validator = std::make_unique<validator::OutletValidatorImpl>();
    w->order_validator = std::make_unique<validator::OrderValidatorImpl>();
    w->file_validator = std::make_unique<validator::FileValidatorImpl>();

    auto auth_middleware = std::make_unique<http::AuthMiddleware>(*w->auth_service);

    http::Handlers handlers;
    handlers.health = std::make_unique<handler::HealthHandler>();
    // server_ exists once Listen has run, before any request arrives.
    handlers.ready =
        std::make_unique<handler::ReadinessHandler>(db, [this] { return server_ && server_->Draining(); });
    handlers.reference = std::make_unique<handler::ApiReferenceHandler>();
    handlers.web = std::make_unique<handler::WebAppHandler>();
    handlers.auth = std::make_unique<handler::AuthHandler>(*w->auth_service, w->login_throttle.get());
    handlers.user =
        std::make_unique<handler::UserHandler>(*w->user_service, *w->user_validator, w->login_throttle.get());
    // handler wiring
    handlers.category =
        std::make_unique<handler::CategoryHandler>(*w->category_service, *w->category_validator);
    handlers.product = std::make_unique<handler::ProductHandler>(*w->product_service, *w->product_validator);
    handlers.product_variant = std::make_unique<handler::ProductVariantHandler>(
        *w->product_variant_service, *w->product_variant_validator);
    handlers.inventory =
        std::make_unique<handler::InventoryHandler>(*w->inventory_service, *w->inventory_validator);
    handlers.customer = handler::NewCustomerHandler(*w->customer_service, *w->customer_validator);
    handlers.organization =
        std::make_unique<handler::OrganizationHandler>(*w->organization_service, *w->organization_validator);
    handlers.outlet = std::make_unique<handler::OutletHandler>(*w->outlet_service, *w->outlet_validator);
    handlers.outlet_setting = std::make_unique<handler::OutletSettingHandlerImpl>(*w->outlet_setting_service);
    handlers.order = std::make_unique<handler::OrderHandler>(*w->order_service, *w->order_validator);
    handlers.file =
        std::make_unique<handler::FileHandler>(*w->file_service, *w->file_validator, w->file_transformer);
    handlers.analytics = std::make_unique<handler::AnalyticsHandler>(*w->analytics_service);
    handlers.webhook = std::make_unique<handler::WebhookHandler>(*w->webhook_processor);
    handlers.receipt = std::make_unique<handler::ReceiptHandler>(*w->receipt_service);

    auto idempotency = std::make_unique<http::IdempotencyMiddleware>(
        db, *w->idempotency_repo,
        std::chrono::seconds(std::max<int64_t>(1, config.server.IdempotencyKeyTtlInSecond)));
    MountSlices(w->wire);

    router_ =
        http::NewRouter(config, std::move(handlers), std::move(auth_middleware), std::move(idempotency));
    router_->Mount(w->wire.Mounts());
    wiring_ = std::move(w);
    return {};
}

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
    if (wiring_ && !orphan_sweeper_ && config_ && config_->s3.OrphanSweepIntervalInSecond > 0) {
        orphan_sweeper_ = std::make_unique<OrphanSweeper>(
            [files = wiring_->file_processor.get()](int limit) {
                return files->SweepOrphans(Background(), limit);
            },
            std::chrono::seconds(config_->s3.OrphanSweepIntervalInSecond));
    }
    if (wiring_ && !key_purger_) {
        const int64_t every = config_ ? config_->server.IdempotencyPurgeIntervalInSecond : 60;
        key_purger_ = std::make_unique<KeyPurger>(*wiring_->idempotency_repo,
                                                  std::chrono::seconds(std::max<int64_t>(1, every)));
    }
    if (wiring_ && db_ && config_ && config_->webhooks.Enabled() && config_->webhooks.Deliver &&
        !webhook_worker_) {
        webhook_worker_ = std::make_unique<webhook::Worker>(
            *db_, *wiring_->webhook_repo, *wiring_->order_repo, *wiring_->webhook_box, config_->webhooks);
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
