// Under steady load the pool keeps the connections it has: PostgreSQL sees no new backend once
// the load has found its level, whatever the idle bound, and the surplus above that bound goes
// only after the load has stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.hpp"
#include "util/fiber.hpp"

namespace pos {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// `fibers` requests on one I/O thread, each querying back to back until `until`; returns the
// backend process ids PostgreSQL served them from.
std::set<int64_t> Load(db::Pool& pool, int fibers, Clock::time_point until) {
    std::set<int64_t> pids;  // touched from the loop's thread only
    std::atomic<int> failures{0};
    asio::io_context loop(1);
    std::atomic<int> left{fibers};
    asio::post(loop, [&] {
        for (int i = 0; i < fibers; ++i) {
            fiber::Start(loop, [&] {
                while (Clock::now() < until) {
                    auto r = pool.ExecRead("SELECT pg_backend_pid(), pg_sleep(0.002)");
                    if (r && r->Size() == 1) {
                        pids.insert((*r)[0].Int(0));
                    } else {
                        ++failures;
                    }
                }
                if (--left == 0) loop.stop();
            });
        }
    });
    auto guard = asio::make_work_guard(loop);
    std::thread t([&] { loop.run(); });
    t.join();
    EXPECT_EQ(failures.load(), 0);
    return pids;
}

struct SteadyCase {
    const char* name;
    int max_open;
    int max_idle;
    int fibers;  // more than max_open: requests wait for connections
};

class PoolChurnTest : public ::testing::TestWithParam<SteadyCase> {
protected:
    testing::FreshDatabase db_;
};

TEST_P(PoolChurnTest, SteadyLoadOpensNoNewConnection) {
    const SteadyCase& c = GetParam();
    db::PoolOptions opts;
    opts.max_open = c.max_open;
    opts.max_idle = c.max_idle;
    opts.idle_timeout = 300ms;  // far longer than any gap between a release and the next acquire
    db::Pool pool(db_.Config().DSN(), opts);

    auto warm = Load(pool, c.fibers, Clock::now() + 300ms);
    const db::PoolStats before = pool.Stats();
    auto steady = Load(pool, c.fibers, Clock::now() + 1200ms);
    const db::PoolStats after = pool.Stats();

    EXPECT_LE(static_cast<int>(warm.size()), std::min(c.max_open, c.fibers));
    EXPECT_EQ(after.opened, before.opened) << "connections opened under steady load";
    EXPECT_EQ(after.closed_idle, 0u);
    EXPECT_EQ(after.closed_broken, 0u);
    for (int64_t pid : steady) EXPECT_TRUE(warm.contains(pid)) << "new backend " << pid;
    EXPECT_EQ(after.open_failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, PoolChurnTest,
                         ::testing::Values(SteadyCase{"IdleBoundBelowLoad", 8, 2, 8},
                                           SteadyCase{"NoIdleKept", 4, 0, 4},
                                           SteadyCase{"WaitersForEveryConnection", 2, 0, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PoolIdleTest, SurplusAboveTheIdleBoundClosesOnlyOnceIdleLongEnough) {
    testing::FreshDatabase db;
    db::PoolOptions opts;
    opts.max_open = 6;
    opts.max_idle = 2;
    opts.idle_timeout = 400ms;
    db::Pool pool(db.Config().DSN(), opts);

    auto pids = Load(pool, 6, Clock::now() + 300ms);
    ASSERT_GT(pids.size(), 2u);
    const auto stopped = Clock::now();
    // Just after the load the surplus is still there for the next burst.
    EXPECT_EQ(pool.Stats().idle, static_cast<int>(pids.size()));

    db::PoolStats s = pool.Stats();
    while (s.idle > 2 && Clock::now() - stopped < 5s) {
        std::this_thread::sleep_for(20ms);
        s = pool.Stats();
    }
    // The connections went idle when they were last returned, which on a busy machine can be a
    // while before the load's end was taken.
    EXPECT_GE(Clock::now() - stopped, opts.idle_timeout - 100ms);
    EXPECT_EQ(s.idle, 2);
    EXPECT_EQ(s.open, 2);
    EXPECT_EQ(s.closed_idle, pids.size() - 2);
    EXPECT_EQ(s.opened, pids.size());
}

TEST(PoolIdleTest, WaitsAreCounted) {
    testing::FreshDatabase db;
    db::PoolOptions opts;
    opts.max_open = 1;
    opts.max_idle = 1;
    db::Pool pool(db.Config().DSN(), opts);
    Load(pool, 3, Clock::now() + 200ms);
    db::PoolStats s = pool.Stats();
    EXPECT_GT(s.waits, 0u);
    EXPECT_EQ(s.wait_timeouts, 0u);
    EXPECT_EQ(s.opened, 1u);
}

}  // namespace
}  // namespace pos
