#pragma once
// GET /ready: whether a load balancer should send this instance traffic. /health stays the
// liveness answer; this one also fails while the database is unreachable or the server drains.
#include <chrono>
#include <functional>

#include "db/pool.hpp"
#include "http/context.hpp"

namespace pos::handler {

class ReadinessHandler {
public:
    // `draining` tells whether the server has begun to stop.
    ReadinessHandler(db::Pool& db, std::function<bool()> draining,
                     std::chrono::milliseconds db_timeout = std::chrono::seconds(1))
        : db_(db), draining_(std::move(draining)), db_timeout_(db_timeout) {}

    void Ready(http::Context& c) const;

private:
    db::Pool& db_;
    std::function<bool()> draining_;
    std::chrono::milliseconds db_timeout_;
};

}  // namespace pos::handler
