#pragma once
#include <memory>

#include "config/config.hpp"
#include "db/pool.hpp"

namespace pos::db {

// Opens the pool, pings it, then applies the configured limits.
Result<std::shared_ptr<Pool>> NewPostgres(const config::Database& cfg);

}  // namespace pos::db
