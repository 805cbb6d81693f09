/*
 * Serves the process's metrics as text on an HTTP server of its own, apart from the API's. The
 * constructor registers the /metrics route on a private engine, Start puts a server in front of
 * that engine, and each scrape calls Render, which builds the whole answer afresh from the sources
 * it was given. Nothing is kept between scrapes, so every answer shows the values at that moment.
 * Until Start has run, Port gives 0 and Shutdown has nothing to do.
 */
#include "app/metrics_listener.hpp"

#include "metrics/exposition.hpp"
#include "metrics/process.hpp"

namespace pos::app {
namespace {

// Gauges and counters come from one Stats() result, so the figures in an answer belong together.
// `max_open` is passed in because it is a configured bound, handed over by the owner of the
// listener.
void WritePool(metrics::TextWriter& w, const db::Pool& pool, int max_open) {
    const db::PoolStats s = pool.Stats();
    // Writes a family with a single unlabelled sample. Families with labels are spelled out below,
    // because their header must appear once, ahead of several samples.
    const auto gauge = [&](std::string_view name, std::string_view help, double v) {
        w.Family(name, "gauge", help);
        w.Sample(name, v);
    };
    // Takes an integer where `gauge` takes a double, so counts are handed on without conversion.
    const auto counter = [&](std::string_view name, std::string_view help, uint64_t v) {
        w.Family(name, "counter", help);
        w.Sample(name, v);
    };
    w.Family("pos_db_pool_connections", "gauge",
             "Database connections by state: in_use (leased or being opened) and idle.");
    // In use is derived, not stored: with 10 open and 4 idle it is 6. The two states therefore add
    // up to the open total.
    w.Sample("pos_db_pool_connections", {{"state", "in_use"}}, static_cast<double>(s.open - s.idle));
    w.Sample("pos_db_pool_connections", {{"state", "idle"}}, static_cast<double>(s.idle));
    gauge("pos_db_pool_max_open_connections", "The pool's bound on open connections (0: none).", max_open);
    gauge("pos_db_pool_waiting", "Callers waiting for a database connection now.", s.waiting);
    counter("pos_db_pool_opened_total", "Database connections established.", s.opened);
    counter("pos_db_pool_open_failures_total", "Attempts to connect to the database that failed.",
            s.open_failed);
    counter("pos_db_pool_open_refused_total",
            "Connections not attempted because the database was known to be down (backoff).", s.open_refused);
    // One header for the four reasons: the exposition format wants all samples of a family
    // together, so a new reason belongs in this group.
    w.Family(
        "pos_db_pool_closed_total", "counter",
        "Database connections closed, by reason: idle (above the idle bound), lifetime, broken, shrunk.");
    w.Sample("pos_db_pool_closed_total", {{"reason", "idle"}}, s.closed_idle);
    w.Sample("pos_db_pool_closed_total", {{"reason", "lifetime"}}, s.closed_lifetime);
    w.Sample("pos_db_pool_closed_total", {{"reason", "broken"}}, s.closed_broken);
    w.Sample("pos_db_pool_closed_total", {{"reason", "shrunk"}}, s.closed_shrunk);
    counter("pos_db_pool_waits_total", "Acquisitions that had to wait for a connection.", s.waits);
    counter("pos_db_pool_wait_timeouts_total", "Acquisitions that gave up waiting.", s.wait_timeouts);

    // Each of these histograms is written as one series without labels, taken from the first
    // element of Read().
    const auto histogram = [&](std::string_view name, std::string_view help, const metrics::Histogram& h) {
        w.Family(name, "histogram", help);
        w.HistogramSeries(name, {}, h.Bounds(), h.Read()[0]);
    };
    // Read after the Stats() call above, so an acquisition finishing in between may show in a
    // histogram but not yet in the counters of the same scrape.
    const db::PoolTimings& t = pool.Timings();
    histogram("pos_db_pool_acquire_wait_seconds",
              "Time each acquisition waited for a database connection (0 when one was free).",
              t.acquire_wait);
    histogram("pos_db_statement_duration_seconds", "Time from sending one statement to its answer.",
              t.statement);
    histogram("pos_db_pipeline_duration_seconds",
              "Time from sending a batch of statements to its last answer.", t.pipeline);
}

// Which pool answered the reports, and how far the standby is behind.
void WriteReplica(metrics::TextWriter& w, const db::ReplicaReads& replica) {
    // Read once, so all the replica families below describe the same reading.
    const auto r = replica.Read();
    w.Family("pos_db_report_reads_total", "counter",
             "Report reads by the pool that answered them: replica (a standby) or primary.");
    w.Sample("pos_db_report_reads_total", {{"pool", "replica"}}, r.answered_replica);
    w.Sample("pos_db_report_reads_total", {{"pool", "primary"}}, r.answered_primary);
    w.Family("pos_db_report_fallbacks_total", "counter",
             "Report reads that failed on the replica and were answered by the primary.");
    w.Sample("pos_db_report_fallbacks_total", r.fell_back);
    w.Family("pos_db_replica_configured", "gauge", "1 when a replica is configured for the reports.");
    // Gauges carry numbers, so yes and no become 1 and 0.
    w.Sample("pos_db_replica_configured", r.configured ? 1.0 : 0.0);
    w.Family("pos_db_replica_usable", "gauge",
             "1 while the reports go to the replica: reachable, a standby, within the lag bound.");
    w.Sample("pos_db_replica_usable", r.usable ? 1.0 : 0.0);
    w.Family("pos_db_replica_lag_seconds", "gauge",
             "Age of the oldest primary WAL position the replica has not replayed (0: caught up).");
    w.Sample("pos_db_replica_lag_seconds", r.lag_seconds);
}

}  // namespace

// The handler captures `this`, so the listener must stay at its address while the route can be
// called.
MetricsListener::MetricsListener(Sources sources) : sources_(std::move(sources)) {
    engine_.GET("/metrics", [this](http::Context& c) {
        c.SetHeader("Content-Type", std::string(metrics::kContentType));
        c.Write(200, Render());
    });
}

// Passes a zero deadline; an owner that wants to give a running scrape time to finish calls
// Shutdown with a longer one first, as App does with one second.
MetricsListener::~MetricsListener() { Shutdown(std::chrono::milliseconds(0)); }

// Returns the server's own start error. App::ListenMetrics discards the listener when there is
// one.
std::error_code MetricsListener::Start(const std::string& host, uint16_t port) {
    http::ServerOptions opts;
    opts.address = host;
    opts.port = port;
    opts.io_threads = 1;
    opts.body_limit = 64 * 1024;  // scrapes send none
    // The last argument picks the requests to run inline on the I/O thread, here all of them. With
    // a single such thread, a slow Render holds up other scrapes but not the API, which has its
    // own server.
    server_ = std::make_unique<http::Server>(
        opts, [this](http::Request& req, http::Response& res) { engine_.Serve(req, res); },
        [](const http::Request&) { return true; });
    return server_->Start();
}

uint16_t MetricsListener::Port() const { return server_ ? server_->Port() : 0; }

// A listener that was never started counts as stopped in time.
bool MetricsListener::Shutdown(std::chrono::milliseconds deadline) {
    return server_ ? server_->Shutdown(deadline) : true;
}

// Each source is optional. A null one leaves its families out altogether instead of reporting
// zeros, so a scraper can tell "not configured" from "nothing happened".
std::string MetricsListener::Render() const {
    metrics::TextWriter w;
    if (sources_.http) sources_.http->Write(w);
    // Called at scrape time, so it gives the current number and not the one from when the listener
    // was made.
    if (sources_.open_connections) {
        w.Family("pos_http_open_connections", "gauge", "Client connections open on the API listener.");
        w.Sample("pos_http_open_connections", static_cast<double>(sources_.open_connections()));
    }
    if (sources_.pool) WritePool(w, *sources_.pool, sources_.pool_max_open);
    if (sources_.replica) WriteReplica(w, *sources_.replica);
    if (extra_) extra_(w);
    // Process and build figures need no source, so even a listener given none of them answers with
    // something.
    metrics::WriteProcess(w);
    metrics::WriteBuildInfo(w);
    return w.Take();
}

}  // namespace pos::app
