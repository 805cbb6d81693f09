#include "handler/readiness_handler.hpp"

#include <algorithm>

#include "util/fiber.hpp"

namespace pos::handler {

namespace {

constexpr std::string_view kReady = R"({"status":"Ready"})";
constexpr std::string_view kDraining = R"({"status":"Not ready","reason":"shutting down"})";
constexpr std::string_view kNoDatabase = R"({"status":"Not ready","reason":"database unreachable"})";

}  // namespace

void ReadinessHandler::Ready(http::Context& c) const {
    if (draining_ && draining_()) return c.Write(503, std::string(kDraining));
    Result<db::Rows> probe;
    {
        // A probe answers within its own short limit, well inside the prober's timeout; every wait
        // on the pool (a free connection, connecting, the answer) ends there.
        struct Limit {
            fiber::Clock::time_point& slot = fiber::CurrentLocals().deadline;
            fiber::Clock::time_point outer = slot;
            ~Limit() { slot = outer; }
        } limit;
        limit.slot = std::min(limit.outer, fiber::Clock::now() + db_timeout_);
        probe = db_.ExecRead("SELECT 1");
    }
    // The stop may have begun while the database answered.
    if (draining_ && draining_()) return c.Write(503, std::string(kDraining));
    if (!probe) {
        http::NewContextLogger(c.values, "readyCheck")
            .Warnf("Readiness check failed: {}", probe.error().Message());
        return c.Write(503, std::string(kNoDatabase));
    }
    c.Write(200, std::string(kReady));
}

}  // namespace pos::handler
