#pragma once
#include <memory>

#include "config/config.hpp"
#include "db/pool.hpp"

namespace pos::db {

// Opens the pool, pings it, then applies the configured limits.
Result<std::shared_ptr<Pool>> NewPostgres(const config::Database& cfg);
// The same limits, without the ping: a standby that is down at start-up is not fatal.
std::shared_ptr<Pool> NewReplicaPool(const config::Database& cfg);

}  // namespace pos::db
