// What the server does when the primary moves: a demoted primary's read-only refusal drops the
// connection and counts as an outage, and the reports fall back to the primary when the replica
// cannot serve them. The failover itself is exercised by tests/cluster/ against Patroni.
#include <gtest/gtest.h>

#include "db/pool.hpp"
#include "db/replica.hpp"
#include "support/test_env.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;

TEST(FailoverTest, ReadOnlyRefusalIsAnOutageAndDropsTheConnection) {
    testing::FreshDatabase db;
    db::Pool pool(db.Config().DSN(), db::PoolOptions{.max_open = 2, .max_idle = 2});
    // Two pooled connections, both turned read-only as a demoted primary's would be.
    auto a = pool.Acquire();
    auto b = pool.Acquire();
    ASSERT_TRUE(a && b);
    for (auto* lease : {&*a, &*b})
        ASSERT_TRUE(
            (*lease)->Exec(db::Kind::Write, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", {}));
    auto refused = (**a).Exec(db::Kind::Write, "CREATE TEMP TABLE t (i int)", {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(db::IsUnavailable(refused.error())) << refused.error().Message();
    EXPECT_TRUE((**a).ReadOnlyRefused());
    { auto drop_b = std::move(*b); }  // idle, not yet refused
    { auto drop_a = std::move(*a); }  // refused: closed, and the idle one with it
    const auto s = pool.Stats();
    EXPECT_EQ(s.closed_broken, 1u);
    EXPECT_EQ(s.open, 0);
    // A fresh connection takes writes again.
    auto again = pool.ExecWrite("CREATE TEMP TABLE t (i int)");
    EXPECT_TRUE(again) << again.error().Message();
}

TEST(FailoverTest, ReportsReadFromThePrimaryWhenTheReplicaCannotServe) {
    testing::FreshDatabase db;
    db::Pool primary(db.Config().DSN(), db::PoolOptions{.max_open = 2, .max_idle = 2});
    struct Case {
        const char* name;
        std::string replica_dsn;
    } cases[] = {
        // Nothing listens there.
        {"unreachable", "host=127.0.0.1 port=1 dbname=pos user=pos connect_timeout=2"},
        // Reachable, but a primary: it replays nothing, so it is no replica.
        {"not a standby", db.Config().DSN()},
    };
    for (const auto& c : cases) {
        auto replica =
            std::make_shared<db::Pool>(c.replica_dsn, db::PoolOptions{.max_open = 1, .max_idle = 1});
        db::ReplicaReads reads(primary, replica, {.max_lag = 10s, .check_every = 1h});
        reads.CheckNow();
        auto r = reads.ExecRead("SELECT 1");
        ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
        const auto snap = reads.Read();
        EXPECT_TRUE(snap.configured) << c.name;
        EXPECT_FALSE(snap.usable) << c.name;
        EXPECT_EQ(snap.answered_primary, 1u) << c.name;
        EXPECT_EQ(snap.answered_replica, 0u) << c.name;
    }
    // Without a replica nothing is checked and the primary answers.
    db::ReplicaReads none(primary, nullptr, {});
    EXPECT_TRUE(none.ExecAll({{"SELECT 1", {}, db::Kind::Read}, {"SELECT 2", {}, db::Kind::Read}})[1]);
    EXPECT_EQ(none.Read().answered_primary, 1u);
    EXPECT_FALSE(none.Read().configured);
}

}  // namespace
}  // namespace pos
