/*
 * Builds pools from the database configuration, for a server that must answer at start-up and for
 * one that may be down. Both set the same limits, but the first applies the pool sizes and
 * lifetime only after its ping succeeds.
 */
#include "db/postgres.hpp"

#include <unistd.h>

namespace pos::db {
namespace {
// Added to the statement timeout: 5 s there makes the pool wait 7 s for an answer.
constexpr std::chrono::seconds kReplyGrace{2};
}  // namespace

Result<std::shared_ptr<Pool>> NewPostgres(const config::Database& cfg) {
    PoolOptions opts;
    if (cfg.StatementTimeoutInMillisecond > 0) {
        // For a server that stopped answering altogether; one that answers ends the statement
        // itself, and that error is the better one to give.
        opts.reply_timeout = cfg.StatementTimeout() + kReplyGrace;
    }
    opts.acquire_timeout = cfg.AcquireTimeout();
    auto pool = std::make_shared<Pool>(cfg.ConnInfo(), opts);
    // On failure the local pool is destroyed and the caller gets only the error.
    if (auto ping = pool->Ping(); !ping) return std::unexpected(ping.error());
    opts.max_idle = cfg.MaxIdleConnectionsInSecond;
    opts.max_open = cfg.MaxOpenConnectionsInSecond;
    opts.max_lifetime = cfg.ConnectionMaxLifetime();
    pool->SetOptions(opts);
    static constexpr std::string_view kConnected = "Successfully connected to PostgreSQL database\n";
    (void)!::write(STDOUT_FILENO, kConnected.data(), kConnected.size());
    return pool;
}

std::shared_ptr<Pool> NewReplicaPool(const config::Database& cfg) {
    PoolOptions opts;
    // Otherwise reply_timeout stays 0, no limit of its own.
    if (cfg.StatementTimeoutInMillisecond > 0) opts.reply_timeout = cfg.StatementTimeout() + kReplyGrace;
    opts.acquire_timeout = cfg.AcquireTimeout();
    opts.max_idle = cfg.MaxIdleConnectionsInSecond;
    opts.max_open = cfg.MaxOpenConnectionsInSecond;
    opts.max_lifetime = cfg.ConnectionMaxLifetime();
    return std::make_shared<Pool>(cfg.ConnInfo(), opts);
}

}  // namespace pos::db
