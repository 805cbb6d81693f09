#pragma once
// Sends webhook deliveries beside the API, on every instance at once. One thread runs an event
// loop of its own with one fiber that fans new history entries out into deliveries and claims
// due ones (leases taken with FOR UPDATE SKIP LOCKED, so instances never send one attempt at
// the same time, and an expired lease is taken over), and one fiber per attempt in flight. An
// attempt holds neither an API I/O thread nor a database connection while it waits on the
// receiver.
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "client/curl_transfer.hpp"
#include "config/config.hpp"
#include "db/pool.hpp"
#include "metrics/counters.hpp"
#include "metrics/exposition.hpp"
#include "repository/webhook_repository.hpp"
#include "util/fiber.hpp"
#include "webhook/signing.hpp"

namespace pos::webhook {

class Worker {
public:
    Worker(db::Pool& db, repository::WebhookRepository& repo, const SecretBox& box,
           config::Webhooks settings);
    ~Worker();  // Stop
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Start();
    // Attempts in flight are cut; their deliveries are released for the next claim.
    void Stop();
    // Something is due now (from any thread).
    void Wake();

    void WriteMetrics(metrics::TextWriter& w) const;

    static constexpr int kFanOutBatch = 500;
    // Deliveries made between two ANALYZEs of their table, and the least time between them.
    static constexpr size_t kAnalyzeAfter = 2000;
    static constexpr std::chrono::seconds kAnalyzeEvery{5};

private:
    void Run();
    void FanOutLoop();
    bool FanOut();
    bool Claim();
    void Flush();
    void Deliver(processor::ClaimedDelivery d, Uuid lease_token, client::CurlTransfer& transfer);
    std::unique_ptr<client::CurlTransfer> TakeTransfer(const Uuid& subscription);
    void GiveBack(const Uuid& subscription, std::unique_ptr<client::CurlTransfer> transfer);
    void DropIdleTransfers();
    void ParkFor(std::chrono::milliseconds d);
    void Kick();
    std::chrono::milliseconds RetryDelay(int64_t attempts_done);

    db::Pool& db_;
    repository::WebhookRepository& repo_;
    const SecretBox& box_;
    config::Webhooks settings_;
    std::vector<std::chrono::milliseconds> schedule_;

    boost::asio::io_context loop_{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cancel_{false};
    bool started_ = false;

    // Loop thread only.
    fiber::Fiber* main_ = nullptr;
    bool parked_ = false, wake_sent_ = false, kicked_ = false, fan_out_done_ = false;
    int inflight_ = 0;
    size_t made_since_analyze_ = 0;
    std::chrono::steady_clock::time_point analyzed_at_{};
    int ended_since_claim_ = 0;
    std::map<Uuid, int> per_subscription_;
    // Transfers not in use, by subscription: their connections to its receiver stay open for its
    // next attempts. A subscription's are closed once it has had no attempt for a while.
    struct IdleTransfers {
        std::vector<std::unique_ptr<client::CurlTransfer>> transfers;
        std::chrono::steady_clock::time_point used;
    };
    std::map<Uuid, IdleTransfers> idle_transfers_;
    // Outcomes of finished attempts, written together by the next Flush.
    std::vector<processor::AttemptOutcome> finished_;
    std::vector<int> finished_kind_;

    // Outcomes of attempts: succeeded, retrying (failed, will be retried), failed (for good),
    // refused (the target was not allowed).
    enum Outcome { kSucceeded, kRetrying, kFailed, kRefused, kOutcomes };
    std::array<std::atomic<uint64_t>, kOutcomes> outcomes_{};
    std::atomic<uint64_t> fanned_out_{0};
    metrics::Histogram latency_;
};

}  // namespace pos::webhook
