/*
 * Sends read statements to a standby while it is reachable and close enough behind the primary,
 * and everything else to the primary. A monitor thread compares the WAL positions of both nodes at
 * an interval and stores the verdict in an atomic flag, which the query methods read without a
 * lock. A query that fails on the standby for the standby's own reasons clears that flag and is
 * run again on the primary, so the caller sees the primary's answer.
 */
#include "db/replica.hpp"

#include <signal.h>

#include <algorithm>

#include "logger/logger.hpp"

namespace pos::db {
namespace {

using Clock = std::chrono::steady_clock;

// The WAL position a node has: written on a primary, replayed on a standby.
constexpr std::string_view kPosition =
    "SELECT pg_is_in_recovery(), (CASE WHEN pg_is_in_recovery() THEN pg_last_wal_replay_lsn() "
    "ELSE pg_current_wal_flush_lsn() END - '0/0'::pg_lsn)::bigint";

// Bounds the history: at one check a second, 600 changed positions cover about ten minutes, and a
// longer lag is reported as no more than the age of the oldest sample kept.
constexpr size_t kMaxSamples = 600;

// A failure on the replica that the primary may well not have: unreachable, timed out, or a
// query cancelled by replay (a recovery conflict).
bool ReplicaFault(const Error& e) { return IsUnavailable(e) || e.Is(kSerializationFailure); }

}  // namespace

ReplicaReads::ReplicaReads(Pool& primary, std::shared_ptr<Pool> replica, Options options)
    : primary_(primary), replica_(std::move(replica)), options_(options) {
    if (!replica_) return;
    // A new thread inherits the creator's signal mask, so blocking everything around its start
    // leaves signals to the other threads; the caller's mask is then put back.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { Loop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ReplicaReads::~ReplicaReads() {
    {
        // Set under the mutex, or the loop could test the flag, miss the notify and sleep a whole
        // interval before the join returns.
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ReplicaReads::Loop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        lock.unlock();
        Check();
        lock.lock();
        cv_.wait_for(lock, options_.check_every, [this] { return stopping_; });
    }
}

void ReplicaReads::CheckNow() {
    if (replica_) Check();
}

void ReplicaReads::Check() {
    // The monitor thread and CheckNow may both get here; this lock guards the samples.
    std::lock_guard check(check_mu_);
    const auto now = Clock::now();
    // The primary first: a replay position at or past it is fully caught up.
    auto p = primary_.ExecRead(kPosition);
    if (p && p->Size() == 1 && !p->operator[](0).Bool(0)) {
        const int64_t lsn = (*p)[0].Int(1);
        // An unchanged position is not added again, so a sample keeps the time its position was
        // first seen.
        if (samples_.empty() || samples_.back().lsn != lsn) samples_.push_back({now, lsn});
        while (samples_.size() > kMaxSamples) samples_.pop_front();
    }
    auto r = replica_->ExecRead(kPosition);
    const bool was = usable_.load();
    bool usable = false;
    if (r && r->Size() == 1 && (*r)[0].Bool(0)) {
        const int64_t replayed = (*r)[0].Int(1);
        Clock::duration lag{0};
        // With samples 100 at 0 s, 200 at 4 s and 300 at 9 s, a standby at 150 when it is 10 s
        // lags 6 s, since 200 is the first it lacks.
        for (const auto& s : samples_) {
            if (s.lsn > replayed) {
                lag = now - s.at;
                break;
            }
        }
        lag_us_ = std::chrono::duration_cast<std::chrono::microseconds>(lag).count();
        usable = lag <= options_.max_lag;
    }
    // Promoted since its connections were opened: they reach a primary now; new ones look for a standby.
    if (r && r->Size() == 1 && !(*r)[0].Bool(0)) replica_->CloseIdle();
    usable_ = usable;
    if (usable != was) {
        if (usable) {
            logger::NonContext().Info("reports read from the replica");
        } else {
            logger::NonContext().Warnf("reports read from the primary: the replica {}",
                                       !r                 ? "is unreachable: " + r.error().Message()
                                       : !(*r)[0].Bool(0) ? std::string("is not a standby")
                                                          : std::string("lags behind"));
        }
    }
}

bool ReplicaReads::UseReplica() const { return replica_ && usable_.load(std::memory_order_relaxed); }

Result<Rows> ReplicaReads::Run(Kind kind, std::string_view sql, const Params& params) {
    if (kind == Kind::Read && UseReplica()) {
        bool& noted = fiber::CurrentLocals().db_unavailable;
        const bool before = noted;
        auto r = replica_->Run(kind, sql, params);
        // Other errors, such as bad SQL, would recur on the primary, so they are returned as they
        // are.
        if (r || !ReplicaFault(r.error())) {
            ++answered_replica_;
            return r;
        }
        noted = before;   // the primary answers instead: no outage for this request
        usable_ = false;  // until the next check finds it back
        ++fell_back_;
    }
    ++answered_primary_;
    return primary_.Run(kind, sql, params);
}

std::vector<Result<Rows>> ReplicaReads::ExecAll(const std::vector<Statement>& statements) {
    const bool reads = std::all_of(statements.begin(), statements.end(),
                                   [](const Statement& st) { return st.kind == Kind::Read; });
    // A single write sends the whole batch to the primary.
    if (reads && UseReplica()) {
        bool& noted = fiber::CurrentLocals().db_unavailable;
        const bool before = noted;
        auto out = replica_->ExecAll(statements);
        const bool fault = std::any_of(out.begin(), out.end(),
                                       [](const Result<Rows>& r) { return !r && ReplicaFault(r.error()); });
        // One fault discards all the results, so a batch is answered by one node; it holds only
        // reads, so running it twice changes nothing.
        if (!fault) {
            ++answered_replica_;
            return out;
        }
        noted = before;
        usable_ = false;
        ++fell_back_;
    }
    ++answered_primary_;
    return primary_.ExecAll(statements);
}

ReplicaReads::Snapshot ReplicaReads::Read() const {
    return Snapshot{
        .configured = replica_ != nullptr,
        .usable = UseReplica(),
        .lag_seconds = static_cast<double>(lag_us_.load()) / 1e6,
        .answered_replica = answered_replica_.load(),
        .answered_primary = answered_primary_.load(),
        .fell_back = fell_back_.load(),
    };
}

}  // namespace pos::db
