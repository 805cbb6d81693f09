#pragma once
// Reads that may be served by a standby: the reports. Each goes to the replica pool while the
// standby is reachable and keeps up, and to the primary's pool otherwise.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "db/pool.hpp"

namespace pos::db {

class ReplicaReads final : public Executor {
public:
    struct Options {
        std::chrono::milliseconds max_lag{10000};
        // How often the replay position is compared with the primary's.
        std::chrono::milliseconds check_every{1000};
    };
    // Without a replica pool every read goes to the primary and nothing is checked.
    ReplicaReads(Pool& primary, std::shared_ptr<Pool> replica, Options options);
    ~ReplicaReads() override;

    Result<Rows> Run(Kind kind, std::string_view sql, const Params& params) override;
    std::vector<Result<Rows>> ExecAll(const std::vector<Statement>& statements) override;

    // One check now (the monitor thread runs them on its own too); for tests.
    void CheckNow();

    struct Snapshot {
        bool configured = false;
        bool usable = false;     // the next report goes to the replica
        double lag_seconds = 0;  // age of the oldest primary WAL position not yet replayed
        uint64_t answered_replica = 0;
        uint64_t answered_primary = 0;
        uint64_t fell_back = 0;  // sent to the replica, failed there, answered by the primary
    };
    Snapshot Read() const;
    const Pool* ReplicaPool() const { return replica_.get(); }

private:
    bool UseReplica() const;
    void Loop();
    void Check();

    Pool& primary_;
    std::shared_ptr<Pool> replica_;
    Options options_;
    std::atomic<bool> usable_{false};
    std::atomic<int64_t> lag_us_{0};
    std::atomic<uint64_t> answered_replica_{0}, answered_primary_{0}, fell_back_{0};

    // The primary's WAL positions as sampled, oldest first: how far behind a replay position
    // is, in time. An idle primary writes no WAL, so a standby that replayed it all lags 0.
    struct Sample {
        std::chrono::steady_clock::time_point at;
        int64_t lsn;
    };
    std::mutex check_mu_;
    std::deque<Sample> samples_;

    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;  // last: it uses everything above
};

}  // namespace pos::db
