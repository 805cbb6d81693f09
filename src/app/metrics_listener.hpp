#pragma once
// GET /metrics on an address of its own (Prometheus text): the API's request figures, its open
// connections, the database pool, the process and the build. Off unless configured.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "db/pool.hpp"
#include "db/replica.hpp"
#include "http/engine.hpp"
#include "http/server.hpp"
#include "metrics/exposition.hpp"
#include "metrics/http_metrics.hpp"

namespace pos::app {

class MetricsListener {
public:
    struct Sources {
        const metrics::HttpMetrics* http = nullptr;
        const db::Pool* pool = nullptr;
        int pool_max_open = 0;                      // as configured; 0 is unbounded
        std::function<size_t()> open_connections;   // the API's client connections
        const db::ReplicaReads* replica = nullptr;  // where the reports were read
    };
    explicit MetricsListener(Sources sources);
    ~MetricsListener();

    // One I/O thread; every scrape runs on it without a fiber (nothing here waits).
    std::error_code Start(const std::string& host, uint16_t port);
    uint16_t Port() const;
    bool Shutdown(std::chrono::milliseconds deadline);

    // Families of other parts (webhooks), written after the pool's; set before Start.
    void AddFamilies(std::function<void(metrics::TextWriter&)> write) { extra_ = std::move(write); }

    // The exposition, as GET /metrics answers it.
    std::string Render() const;

private:
    Sources sources_;
    std::function<void(metrics::TextWriter&)> extra_;
    http::Engine engine_;
    std::unique_ptr<http::Server> server_;
};

}  // namespace pos::app
