// Requests run as fibers sharing an I/O thread; these pin down what they must not share, and
// how long they may wait on the database.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.hpp"
#include "util/fiber.hpp"

namespace pos {
namespace {

namespace asio = boost::asio;

// One event-loop thread, like a server I/O thread; Run starts the bodies as fibers on it and
// returns once all have finished.
void RunFibers(const std::vector<std::function<void()>>& bodies) {
    asio::io_context loop(1);
    std::atomic<size_t> left{bodies.size()};
    asio::post(loop, [&] {
        for (const auto& body : bodies) {
            fiber::Start(loop, [&, body] {
                struct Done {
                    std::atomic<size_t>& left;
                    asio::io_context& loop;
                    ~Done() {
                        if (--left == 0) loop.stop();
                    }
                } done{left, loop};  // a body that throws has finished too
                body();
            });
        }
    });
    auto guard = asio::make_work_guard(loop);
    std::thread t([&] { loop.run(); });
    t.join();
}

class FiberPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_.Pool().SetOptions(db::PoolOptions{2, 2, {}, std::chrono::milliseconds(5000)});
    }
    testing::FreshDatabase db_;
};

TEST_F(FiberPoolTest, MoreFibersThanConnectionsAllFinishWithTheirOwnAnswers) {
    constexpr int kFibers = 24;
    std::vector<std::string> got(kFibers);
    std::atomic<int> max_open{0};
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < kFibers; ++i) {
        bodies.emplace_back([&, i] {
            auto r = db_.Pool().ExecRead("SELECT $1::text, pg_sleep(0.01)", {db::P("f" + std::to_string(i))});
            if (r && r->Size() == 1) got[i] = (*r)[0].String(0);
            int open = db_.Pool().OpenCount();
            for (int m = max_open.load(); open > m && !max_open.compare_exchange_weak(m, open);) {
            }
        });
    }
    RunFibers(bodies);
    for (int i = 0; i < kFibers; ++i) EXPECT_EQ(got[i], "f" + std::to_string(i));
    EXPECT_LE(max_open.load(), 2);
}

TEST_F(FiberPoolTest, TransactionBelongsToItsFiberNotToTheThread) {
    int tx_pid_before = 0, tx_pid_after = 0, other_pid = -1;
    bool other_in_tx = true, tx_in_tx = false;
    std::atomic<bool> tx_open{false};
    RunFibers({
        [&] {
            auto st = db_.Pool().Transaction([&]() -> Status {
                tx_in_tx = db_.Pool().InTransaction();
                tx_pid_before = static_cast<int>((*db_.Pool().ExecRead("SELECT pg_backend_pid()"))[0].Int(0));
                tx_open = true;
                (void)db_.Pool().ExecRead("SELECT pg_sleep(0.1)");  // the other fiber runs meanwhile
                tx_pid_after = static_cast<int>((*db_.Pool().ExecRead("SELECT pg_backend_pid()"))[0].Int(0));
                return {};
            });
            EXPECT_TRUE(st);
        },
        [&] {
            while (!tx_open)
                fiber::RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
            other_in_tx = db_.Pool().InTransaction();
            auto r = db_.Pool().ExecRead("SELECT pg_backend_pid()");
            other_pid = r && r->Size() == 1 ? static_cast<int>((*r)[0].Int(0)) : -2;
        },
    });
    EXPECT_TRUE(tx_in_tx);
    EXPECT_EQ(tx_pid_before, tx_pid_after);
    EXPECT_FALSE(other_in_tx);
    EXPECT_NE(other_pid, tx_pid_before);
}

// The pool outlives servers: a connection last waited on by a thread that is gone must still
// park (not block the loop) on the next server's threads.
TEST_F(FiberPoolTest, ConnectionFromAFinishedLoopStillParksOnTheNext) {
    RunFibers({[&] { (void)db_.Pool().ExecRead("SELECT 1"); }});
    std::atomic<bool> done{false};
    int ticks = 0, ticks_during_query = -1;
    RunFibers({
        [&] {
            (void)db_.Pool().ExecRead("SELECT pg_sleep(0.2)");
            ticks_during_query = ticks;
            done = true;
        },
        [&] {
            while (!done) {
                fiber::RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
                ++ticks;
            }
        },
    });
    EXPECT_GT(ticks_during_query, 5);
}

// Batches go out as one pipeline; what comes back must be what the statements give one by one,
// failures included, and the connection must stay usable.
TEST_F(FiberPoolTest, BatchesAnswerAsSeparateStatementsWould) {
    std::vector<Result<db::Rows>> batch, repeated;
    Result<db::Rows> after;
    std::string single_error;
    RunFibers({[&] {
        batch = db_.Pool().ExecAll({{"SELECT $1::int + 1", {db::P(1)}, db::Kind::Read},
                                    {"SELECT no_such_column FROM users", {}, db::Kind::Read},
                                    {"SELECT $1::text", {db::P("three")}, db::Kind::Read}});
        auto single = db_.Pool().ExecRead("SELECT no_such_column FROM users");
        if (!single) single_error = single.error().Message();
        // The same new statement twice in one batch, then more new ones: names must not clash.
        repeated = db_.Pool().ExecAll({{"SELECT 41 + $1::int", {db::P(1)}, db::Kind::Read},
                                       {"SELECT 41 + $1::int", {db::P(2)}, db::Kind::Read}});
        after = db_.Pool().ExecRead("SELECT 'still usable'::text");
        (void)db_.Pool().ExecAll({{"SELECT 7", {}, db::Kind::Read}, {"SELECT 8", {}, db::Kind::Read}});
    }});
    ASSERT_EQ(batch.size(), 3u);
    ASSERT_TRUE(batch[0]);
    EXPECT_EQ((*batch[0])[0].Int(0), 2);
    ASSERT_FALSE(batch[1]);
    EXPECT_EQ(batch[1].error().Message(), single_error);
    ASSERT_TRUE(batch[2]);
    EXPECT_EQ((*batch[2])[0].String(0), "three");
    ASSERT_EQ(repeated.size(), 2u);
    ASSERT_TRUE(repeated[0] && repeated[1]);
    EXPECT_EQ((*repeated[0])[0].Int(0), 42);
    EXPECT_EQ((*repeated[1])[0].Int(0), 43);
    ASSERT_TRUE(after) << after.error().Message();
    EXPECT_EQ((*after)[0].String(0), "still usable");
}

// A transaction's BEGIN goes with its first statement and a write kept for the commit goes with
// the COMMIT: in a fiber (one pipeline each) and on a plain thread (one by one) alike, the writes
// commit together, a failed write kept for the commit commits nothing, and a transaction that
// ran nothing is fine.
TEST_F(FiberPoolTest, WritesKeptForTheCommitCommitWithTheRestOrNotAtAll) {
    auto& pool = db_.Pool();
    ASSERT_TRUE(pool.ExecWrite("CREATE TABLE tx_notes (n int PRIMARY KEY)"));
    auto count = [&] { return (*pool.ExecRead("SELECT count(*) FROM tx_notes"))[0].Int(0); };
    auto run = [&](bool in_fiber, const std::function<void()>& body) {
        if (in_fiber)
            RunFibers({body});
        else
            body();
    };
    for (bool in_fiber : {true, false}) {
        SCOPED_TRACE(in_fiber ? "fiber" : "thread");
        ASSERT_TRUE(pool.ExecWrite("TRUNCATE tx_notes"));
        Status empty, both, refused, outside;
        int64_t seen_inside = -1;
        run(in_fiber, [&] {
            empty = pool.Transaction([&]() -> Status { return {}; });
            both = pool.Transaction([&]() -> Status {
                if (auto r = pool.ExecWrite("INSERT INTO tx_notes VALUES (1)"); !r)
                    return std::unexpected(r.error());
                if (auto ok = pool.AtCommit({"INSERT INTO tx_notes VALUES (2)", {}, db::Kind::Write}); !ok)
                    return ok;
                seen_inside = (*pool.ExecRead("SELECT count(*) FROM tx_notes"))[0].Int(0);
                return {};
            });
            // The kept write collides with a stored row: the first insert must not commit either.
            refused = pool.Transaction([&]() -> Status {
                if (auto r = pool.ExecWrite("INSERT INTO tx_notes VALUES (3)"); !r)
                    return std::unexpected(r.error());
                return pool.AtCommit({"INSERT INTO tx_notes VALUES (1)", {}, db::Kind::Write});
            });
            outside = pool.AtCommit({"INSERT INTO tx_notes VALUES (4)", {}, db::Kind::Write});
        });
        EXPECT_TRUE(empty);
        ASSERT_TRUE(both) << both.error().Message();
        EXPECT_EQ(seen_inside, 1);  // kept until the commit
        EXPECT_FALSE(refused);
        EXPECT_TRUE(outside);
        EXPECT_EQ(count(), 3);
        EXPECT_EQ((*pool.ExecRead("SELECT count(*) FROM tx_notes WHERE n = 3"))[0].Int(0), 0);
        // The connection went back clean: a new transaction works.
        EXPECT_TRUE(pool.Transaction([&]() -> Status {
            auto r = pool.ExecRead("SELECT 1");
            return r ? Status{} : std::unexpected(r.error());
        }));
    }
}

// Reads in one read transaction see one snapshot, whatever commits meanwhile; a write inside one
// is refused before it is sent (the server's refusal would read as a demoted primary), and the
// transaction goes on. In a fiber (one pipeline with BEGIN) and on a plain thread alike.
TEST_F(FiberPoolTest, AReadTransactionReadsOneSnapshotAndRefusesWrites) {
    auto& pool = db_.Pool();
    ASSERT_TRUE(pool.ExecWrite("CREATE TABLE snap (n int)"));
    db::Pool other(db_.Config().DSN(), db::PoolOptions{1, 1});
    auto count = [&] {
        auto r = pool.ExecRead("SELECT count(*) FROM snap");
        return r ? (*r)[0].Int(0) : -1;
    };
    for (bool in_fiber : {true, false}) {
        SCOPED_TRACE(in_fiber ? "fiber" : "thread");
        int64_t before = -1, after = -1;
        Status read, nested;
        Result<db::Rows> write, committed;
        auto body = [&] {
            read = pool.ReadTransaction([&]() -> Status {
                before = count();
                committed = other.ExecWrite("INSERT INTO snap VALUES (1)");
                after = count();
                write = pool.ExecWrite("INSERT INTO snap VALUES (2)");
                nested = pool.Transaction([] { return Status{}; });
                return {};
            });
        };
        if (in_fiber)
            RunFibers({body});
        else
            body();
        ASSERT_TRUE(read) << read.error().Message();
        ASSERT_TRUE(committed);
        EXPECT_EQ(before, after);
        EXPECT_FALSE(write);
        EXPECT_FALSE(nested);
        EXPECT_EQ(count(), before + 1);
    }
    EXPECT_EQ(pool.Stats().closed_broken, 0u);
}

// A statement waits on the database no longer than the request's deadline, whether it waits
// parked in a fiber or in poll(2) on a plain thread; the connection it was on is closed, not
// pooled, since its answer may still come.
TEST_F(FiberPoolTest, AWaitForAnAnswerEndsAtTheDeadline) {
    db::Pool pool(db_.Config().DSN(), db::PoolOptions{2, 2, {}, std::chrono::milliseconds(5000)});
    ASSERT_TRUE(pool.ExecRead("SELECT 1"));  // connected beforehand: only the wait is timed
    struct Outcome {
        std::string error;
        bool timed_out = false;
        std::chrono::milliseconds took{0};
    };
    auto slow_statement = [&] {
        auto& deadline = fiber::CurrentLocals().deadline;
        auto start = std::chrono::steady_clock::now();
        deadline = start + std::chrono::milliseconds(300);
        auto r = pool.ExecRead("SELECT pg_sleep(3)");
        deadline = fiber::kForever;
        Outcome o;
        o.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        o.error = r ? "answered" : r.error().Message();
        o.timed_out = !r && r.error().Is(db::kTimedOut);
        return o;
    };
    Outcome in_fiber, on_thread;
    RunFibers({[&] { in_fiber = slow_statement(); }});
    EXPECT_EQ(pool.OpenCount(), 0);
    on_thread = slow_statement();
    EXPECT_EQ(pool.OpenCount(), 0);
    for (const auto* o : {&in_fiber, &on_thread}) {
        EXPECT_EQ(o->error, "context deadline exceeded");
        EXPECT_TRUE(o->timed_out);
        EXPECT_GE(o->took.count(), 290);
        EXPECT_LT(o->took.count(), 2000);
    }
    auto after = pool.ExecRead("SELECT 'fresh'::text");
    ASSERT_TRUE(after) << after.error().Message();
    EXPECT_EQ((*after)[0].String(0), "fresh");
}

// The pooled connection's server process is gone before the statement is sent. What the
// statement says it is decides whether it goes again on a fresh connection, not its text.
TEST_F(FiberPoolTest, OnlyReadsAreSentAgainAfterADroppedConnection) {
    ASSERT_TRUE(db_.Pool().ExecWrite("CREATE TABLE marks (n int)"));
    struct Case {
        const char* name;
        std::function<Result<db::Rows>(db::Pool&)> run;
        bool answered;
    } cases[] = {
        {"read", [](db::Pool& p) { return p.ExecRead("SELECT count(*) FROM marks"); }, true},
        {"read in a batch",
         [](db::Pool& p) {
             return std::move(
                 p.ExecAll({{"SELECT 1", {}, db::Kind::Read}, {"SELECT 2", {}, db::Kind::Read}})[1]);
         },
         true},
        {"read transaction",
         [](db::Pool& p) {
             Result<db::Rows> r;
             auto done = p.ReadTransaction([&]() -> Status {
                 r = p.ExecRead("SELECT count(*) FROM marks");
                 return r ? Status{} : std::unexpected(r.error());
             });
             return done ? std::move(r) : std::unexpected(done.error());
         },
         true},
        {"write", [](db::Pool& p) { return p.ExecWrite("INSERT INTO marks VALUES (1)"); }, false},
        {"write in a batch",
         [](db::Pool& p) {
             return std::move(p.ExecAll({{"SELECT 1", {}, db::Kind::Read},
                                         {"INSERT INTO marks VALUES (2)", {}, db::Kind::Write}})[1]);
         },
         false},
    };
    for (const auto& c : cases) {
        db::Pool pool(db_.Config().DSN(), db::PoolOptions{1, 1, {}, std::chrono::milliseconds(5000)});
        auto pid = pool.ExecRead("SELECT pg_backend_pid()");
        ASSERT_TRUE(pid) << c.name;
        auto killed =
            db_.Pool().ExecWrite("SELECT pg_terminate_backend($1, 5000)", {db::P((*pid)[0].Int(0))});
        ASSERT_TRUE(killed && (*killed)[0].Bool(0)) << c.name;
        Result<db::Rows> r;
        RunFibers({[&] { r = c.run(pool); }});
        EXPECT_EQ(r.has_value(), c.answered) << c.name << ": " << (r ? "answered" : r.error().Message());
    }
    auto marks = db_.Pool().ExecRead("SELECT count(*) FROM marks");
    ASSERT_TRUE(marks);
    EXPECT_EQ((*marks)[0].Int(0), 0);
}

// An exception escaping a fiber is reported, and the loop goes on serving the others.
TEST(FiberTest, AnEscapingExceptionIsLoggedAndTheLoopGoesOn) {
    testing::CaptureStdout out;
    bool later_ran = false;
    RunFibers({
        [] { throw std::runtime_error("fiber gave up on purpose"); },
        [&] {
            fiber::RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
            later_ran = true;
        },
    });
    EXPECT_TRUE(later_ran);
    std::string logged = out.Text();
    EXPECT_TRUE(logged.find("level=error") != std::string::npos ||
                logged.find("\"level\":\"error\"") != std::string::npos)
        << logged;
    EXPECT_NE(logged.find("fiber gave up on purpose"), std::string::npos) << logged;
}

// A database that takes the TCP connection but never answers: connecting must not freeze the
// loop (a real unreachable host would hold it for TCP's whole timeout).
TEST(FiberTest, ConnectingToASilentDatabaseLeavesTheLoopFree) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 16), 0);  // connections queue up; nothing ever reads them
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    db::Pool pool(fmt::format("host=127.0.0.1 port={} dbname=pos user=pos password=pos connect_timeout=1",
                              ntohs(addr.sin_port)),
                  db::PoolOptions{2, 2, {}, std::chrono::milliseconds(5000)});
    std::atomic<bool> done{false};
    int ticks = 0, ticks_while_connecting = -1;
    bool failed = false;
    RunFibers({
        [&] {
            failed = !pool.ExecRead("SELECT 1");
            ticks_while_connecting = ticks;
            done = true;
        },
        [&] {
            while (!done) {
                fiber::RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
                ++ticks;
            }
        },
    });
    ::close(listener);
    EXPECT_TRUE(failed);
    EXPECT_GT(ticks_while_connecting, 50);
}

TEST(FiberTest, BlockingWorkLeavesTheLoopFreeAndPassesExceptionsBack) {
    std::atomic<int> ticks{0};
    std::atomic<bool> slow_done{false};
    int ticks_while_slow = 0;
    bool rethrown = false;
    RunFibers({
        [&] {
            fiber::RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
            ticks_while_slow = ticks.load();
            slow_done = true;
            try {
                fiber::RunBlocking([] { throw std::runtime_error("boom"); });
            } catch (const std::runtime_error& e) {
                rethrown = std::string(e.what()) == "boom";
            }
        },
        [&] {
            // Parks briefly each round through the blocking pool; counts while the other waits.
            while (!slow_done) {
                fiber::RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
                ++ticks;
            }
        },
    });
    EXPECT_GT(ticks_while_slow, 5);
    EXPECT_TRUE(rethrown);
}

}  // namespace
}  // namespace pos
