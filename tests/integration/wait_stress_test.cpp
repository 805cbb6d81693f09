// Many fibers on several I/O loops share a few connections: they park for a connection, are
// handed one by a fiber of another loop, wait on its socket on their own loop, and hand it on.
// Every wait has a deadline, so a lost wake-up fails the test as a timed-out query instead of
// hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.hpp"
#include "util/fiber.hpp"

namespace pos {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(WaitStressTest, FibersOnSeveralLoopsSharingFewConnectionsAllGetEveryAnswer) {
    constexpr int kLoops = 4, kFibersPerLoop = 32, kRounds = 200, kConnections = 3;
    // Far longer than the run needs: reached only by a fiber nobody wakes.
    constexpr auto kDeadline = 60s;
    testing::FreshDatabase db;
    db::Pool pool(db.Config().DSN(), db::PoolOptions{kConnections, kConnections, {}, 50000ms});

    std::mutex mu;
    std::map<std::string, int> failures;  // error text -> how often
    std::atomic<int> answered{0}, wrong{0}, moved{0};
    std::atomic<int> fibers_left{kLoops * kFibersPerLoop};
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (int l = 0; l < kLoops; ++l) loops.push_back(std::make_unique<asio::io_context>(1));

    auto body = [&](int id) {
        fiber::CurrentLocals().deadline = std::chrono::steady_clock::now() + kDeadline;
        int last_pid = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int want = id * 1000 + round;
            std::vector<Result<db::Rows>> got;
            switch (round % 5) {
                case 0:  // two statements in one pipeline
                    got = pool.ExecAll({{"SELECT $1::int", {db::P(want)}, db::Kind::Read},
                                        {"SELECT pg_backend_pid()", {}, db::Kind::Read}});
                    break;
                case 1: {  // a transaction: the connection stays with the fiber across waits
                    Result<db::Rows> inner;
                    auto st = pool.Transaction([&]() -> Status {
                        inner = pool.ExecRead("SELECT $1::int", {db::P(want)});
                        auto pid = pool.ExecRead("SELECT pg_backend_pid()");
                        if (pid) got.push_back(std::move(pid));
                        return {};
                    });
                    if (!st) inner = std::unexpected(st.error());
                    got.insert(got.begin(), std::move(inner));
                    break;
                }
                case 2:  // a longer wait on the socket, so others park for the connection
                    got.push_back(pool.ExecRead("SELECT $1::int, pg_sleep(0.002)", {db::P(want)}));
                    got.push_back(pool.ExecRead("SELECT pg_backend_pid()"));
                    break;
                default:
                    got.push_back(pool.ExecRead("SELECT $1::int", {db::P(want)}));
                    got.push_back(pool.ExecRead("SELECT pg_backend_pid()"));
            }
            for (const auto& r : got) {
                if (!r) {
                    std::lock_guard lock(mu);
                    ++failures[r.error().Message()];
                }
            }
            if (got.size() != 2 || !got[0] || !got[1]) continue;
            if ((*got[0])[0].Int(0) != want) ++wrong;
            int pid = static_cast<int>((*got[1])[0].Int(0));
            if (last_pid && pid != last_pid) ++moved;
            last_pid = pid;
            ++answered;
        }
    };

    std::vector<std::thread> threads;
    for (int l = 0; l < kLoops; ++l) {
        auto& loop = *loops[l];
        asio::post(loop, [&, l] {
            for (int f = 0; f < kFibersPerLoop; ++f) {
                fiber::Start(loop, [&, id = l * kFibersPerLoop + f] {
                    body(id);
                    if (--fibers_left == 0)
                        for (auto& other : loops) other->stop();
                });
            }
        });
        threads.emplace_back([&loop] {
            auto guard = asio::make_work_guard(loop);
            loop.run();
        });
    }
    auto start = std::chrono::steady_clock::now();
    for (auto& t : threads) t.join();
    auto took = std::chrono::steady_clock::now() - start;

    for (const auto& [text, n] : failures) ADD_FAILURE() << n << " x " << text;
    EXPECT_EQ(fibers_left.load(), 0);
    EXPECT_EQ(answered.load(), kLoops * kFibersPerLoop * kRounds);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(moved.load(), 0);  // connections did change hands
    EXPECT_LE(pool.OpenCount(), kConnections);
    EXPECT_LT(took, kDeadline);
    std::printf("%d rounds in %.1f s, %d connection changes\n", answered.load(),
                std::chrono::duration<double>(took).count(), moved.load());
}

}  // namespace
}  // namespace pos
