#include "db/postgres.hpp"

#include <unistd.h>

namespace pos::db {

Result<std::shared_ptr<Pool>> NewPostgres(const config::Database& cfg) {
    auto pool = std::make_shared<Pool>(cfg.DSN(), PoolOptions{});
    if (auto ping = pool->Ping(); !ping) return std::unexpected(ping.error());
    PoolOptions opts;
    opts.max_idle = cfg.MaxIdleConnectionsInSecond;
    opts.max_open = cfg.MaxOpenConnectionsInSecond;
    opts.max_lifetime = cfg.ConnectionMaxLifetime();
    pool->SetOptions(opts);
    static constexpr std::string_view kConnected = "Successfully connected to PostgreSQL database\n";
    (void)!::write(STDOUT_FILENO, kConnected.data(), kConnected.size());
    return pool;
}

}  // namespace pos::db
