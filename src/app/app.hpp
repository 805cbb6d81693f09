#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "db/pool.hpp"
#include "db/replica.hpp"
#include "http/engine.hpp"
#include "http/router.hpp"
#include "http/server.hpp"

namespace pos::metrics {
class HttpMetrics;
}
namespace pos::webhook {
class Worker;
}

namespace pos::app {

class MetricsListener;
class KeyPurger;
class OrphanSweeper;

class App {
public:
    explicit App(std::shared_ptr<db::Pool> db);
    ~App();
    // A standby's pool for the reports (before Initialize); without one the primary answers them.
    void SetReplica(std::shared_ptr<db::Pool> replica) { replica_ = std::move(replica); }
    const db::ReplicaReads* ReplicaReads() const { return replica_reads_.get(); }

    // Wires repositories, processors, services, validators, guards and handlers.
    Status Initialize(const config::Config& config);
    // Serves on the port until SIGINT/SIGTERM, then drains (30 s). Must be called before any
    // other thread of the process exists (it blocks both signals for every thread it starts).
    Status Start(std::string_view listen_address);  // "host:port"

    // Pieces of Start, for tests that run the server in-process.
    // `extra_routes` lets tests mount routes of their own next to the real table.
    std::error_code Listen(std::string_view address, uint16_t port,
                           const std::function<void(http::Engine&)>& extra_routes = {});
    uint16_t Port() const;
    // With metrics configured, starts their listener (after Listen); otherwise does nothing.
    std::error_code ListenMetrics();
    uint16_t MetricsPort() const;
    bool Shutdown(std::chrono::milliseconds deadline);
    const http::Engine& Engine() const { return *engine_; }

    static void BlockStopSignals();

private:
    struct Wiring;  // every repository, processor, service and validator, owned for the process's life

    std::shared_ptr<db::Pool> db_;
    std::shared_ptr<db::Pool> replica_;
    std::unique_ptr<db::ReplicaReads> replica_reads_;
    std::unique_ptr<Wiring> wiring_;
    const config::Config* config_ = nullptr;
    std::unique_ptr<http::Router> router_;
    std::unique_ptr<metrics::HttpMetrics>
        http_metrics_;  // set by Listen when metrics are on; outlives the server
    std::unique_ptr<http::Engine> engine_;
    std::unique_ptr<http::Server> server_;
    std::unique_ptr<MetricsListener> metrics_;
    std::unique_ptr<KeyPurger> key_purger_;            // from Listen to Shutdown
    std::unique_ptr<OrphanSweeper> orphan_sweeper_;    // from Listen to Shutdown
    std::unique_ptr<webhook::Worker> webhook_worker_;  // from Listen to Shutdown, when configured
};

}  // namespace pos::app
