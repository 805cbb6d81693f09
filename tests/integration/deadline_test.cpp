// Every wait on the database has an end: the real server in-process, with small limits in its
// configuration, against a database that is made slow (a lock held from the side) or made to
// stop answering (its backend process stopped).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/app.hpp"
#include "db/postgres.hpp"
#include "logger/logger.hpp"
#include "support/test_env.hpp"
#include "util/jwt.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Limits {
    int max_open = 4;
    int64_t statement_ms = 10000;
    int64_t acquire_ms = 5000;
    int64_t request_ms = 12000;
};

// The server with its own limits; the tests' own statements go through side pools whose
// connections are named, so the server's can be told apart in pg_stat_activity.
class LimitedServer {
public:
    explicit LimitedServer(const Limits& limits) {
        config_.database = db_.Config();
        auto& d = config_.database;
        d.MaxOpenConnectionsInSecond = limits.max_open;
        d.MaxIdleConnectionsInSecond = limits.max_open;
        d.StatementTimeoutInMillisecond = limits.statement_ms;
        d.AcquireTimeoutInMillisecond = limits.acquire_ms;
        config_.server.RequestTimeoutInMillisecond = limits.request_ms;
        config_.jwt.token.Secret = "test-secret-for-deadline-tests";
        config_.jwt.token.ExpiresTTL = 60;
        config_.log.LogLevel = "info";
        config_.log.LogFormat = "json";
        config_.s3.Endpoint = testing::Env("POS_TEST_S3_ENDPOINT", "http://127.0.0.1:1");
        config_.s3.BucketName = testing::Env("POS_TEST_S3_BUCKET", "pos-test");
        config_.s3.AccessKeyID = "S3RVER";
        config_.s3.AccessKeySecret = "S3RVER";
        config_.s3.HostURL = config_.s3.Endpoint + "/" + config_.s3.BucketName;
        logger::Setup(config_.log.LogLevel, config_.log.LogFormat);
        Seed();
        auto pool = db::NewPostgres(config_.database);
        if (!pool) throw std::runtime_error(pool.error().Message());
        pool_ = *pool;
        app_ = std::make_unique<app::App>(pool_);
        if (auto r = app_->Initialize(config_); !r) throw std::runtime_error(r.error().Message());
        if (auto ec = app_->Listen("127.0.0.1", 0); ec) throw std::runtime_error("listen: " + ec.message());
    }
    ~LimitedServer() { app_->Shutdown(10s); }

    std::unique_ptr<testing::HttpClient> Client() const {
        return std::make_unique<testing::HttpClient>(fmt::format("http://127.0.0.1:{}", app_->Port()));
    }
    app::App& App() { return *app_; }
    const std::string& Database() const { return db_.Name(); }
    db::Pool& Side() { return side_; }
    db::Pool& Watch() { return watch_; }
    Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }
    std::string CategoryPath() const { return "/api/v1/categories/" + category_.String(); }

    // Backend processes of the server's own pool.
    std::vector<int> ServerBackends() {
        auto r = watch_.ExecRead(
            "SELECT pid FROM pg_stat_activity WHERE datname = $1 AND backend_type = 'client backend' "
            "AND application_name = ''",
            {db::P(Database())});
        std::vector<int> out;
        if (r)
            for (int i = 0; i < r->Size(); ++i) out.push_back(static_cast<int>((*r)[i].Int(0)));
        return out;
    }
    // Waits until one of the server's statements waits on a lock.
    bool ServerWaitsOnALock() {
        for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
            auto r = watch_.ExecRead(
                "SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND application_name = '' "
                "AND wait_event_type = 'Lock'",
                {db::P(Database())});
            if (r && (*r)[0].Int(0) > 0) return true;
        }
        return false;
    }

private:
    void Seed() {
        Uuid org = Uuid::NewV4(), user = Uuid::NewV4();
        category_ = Uuid::NewV4();
        auto run = [&](const std::string& sql, const db::Params& params) {
            if (auto r = side_.ExecWrite(sql, params); !r) throw std::runtime_error(r.error().Message());
        };
        run("INSERT INTO organizations (id, name, plan_type) VALUES ($1, 'Org', 'basic')", {db::P(org)});
        run("INSERT INTO users (id, organization_id, name, email, password_hash, role) "
            "VALUES ($1, $2, 'Admin', $3, 'not-a-hash', 'admin')",
            {db::P(user), db::P(org), db::P(user.String() + "@example.com")});
        run("INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, 'Drinks')",
            {db::P(category_), db::P(org)});
        const auto now = static_cast<int64_t>(util::jwt::NowSeconds());
        OrderedJson claims = {{"user_id", user.String()},
                              {"email", user.String() + "@example.com"},
                              {"role", "admin"},
                              {"organization_id", org.String()},
                              {"iss", "brivel-pos"},
                              {"sub", user.String()},
                              {"exp", now + 600},
                              {"nbf", now - 1},
                              {"iat", now}};
        token_ = *util::jwt::Sign(claims, config_.jwt.token.Secret);
    }

    testing::FreshDatabase db_;
    db::Pool side_{db_.Config().DSN() + " application_name=test-side", db::PoolOptions{1, 1, {}, 5000ms}};
    db::Pool watch_{db_.Config().DSN() + " application_name=test-watch", db::PoolOptions{1, 1, {}, 5000ms}};
    config::Config config_;
    Uuid category_;
    std::string token_;
    std::shared_ptr<db::Pool> pool_;
    std::unique_ptr<app::App> app_;
};

struct Answer {
    testing::HttpResponse response;
    Clock::time_point start, end;
    int64_t Millis() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    }
};

Answer Timed(const std::function<testing::HttpResponse()>& request) {
    Answer a;
    a.start = Clock::now();
    a.response = request();
    a.end = Clock::now();
    return a;
}

// Answered by the server on its own terms with the JSON error envelope: a database that did not
// answer in time is unavailable (503); a server that is stopping fails what still waits (500).
void ExpectErrorEnvelope(const testing::HttpResponse& r, long status = 503) {
    EXPECT_EQ(r.status, status) << r.body;
    auto j = r.JsonBody();
    ASSERT_TRUE(j.is_object()) << r.body;
    EXPECT_EQ(j.value("success", true), false) << r.body;
}

// A sign-up needs no caller; its first statements wait for a connection like any other's.
std::string SignUpBody() {
    const std::string tag = Uuid::NewV4().String().substr(0, 8);
    return json::Dump(OrderedJson{{"organization_name", "Org " + tag},
                                  {"plan_type", "basic"},
                                  {"admin_name", "Admin " + tag},
                                  {"admin_email", "admin-" + tag + "@example.com"},
                                  {"admin_password", "secret1"},
                                  {"outlet_name", "Main " + tag},
                                  {"outlet_currency", "USD"}});
}

// Runs fn while a side transaction holds an exclusive lock on categories, which every read of
// a category then waits for.
void WithCategoriesLocked(LimitedServer& server, const std::function<void()>& fn) {
    auto st = server.Side().Transaction([&]() -> Status {
        if (auto r = server.Side().ExecWrite("LOCK TABLE categories IN ACCESS EXCLUSIVE MODE"); !r)
            return std::unexpected(r.error());
        fn();
        return {};
    });
    ASSERT_TRUE(st) << st.error().Message();
}

TEST(DeadlineTest, AStatementStuckOnALockEndsAtTheStatementTimeout) {
    LimitedServer server({.statement_ms = 300, .acquire_ms = 2000, .request_ms = 5000});
    auto client = server.Client();
    ASSERT_EQ(client->Get(server.CategoryPath(), server.Auth()).status, 200);
    Answer locked;
    WithCategoriesLocked(
        server, [&] { locked = Timed([&] { return client->Get(server.CategoryPath(), server.Auth()); }); });
    ExpectErrorEnvelope(locked.response);
    EXPECT_GE(locked.Millis(), 280);
    EXPECT_LT(locked.Millis(), 2000);  // well before the request's deadline
    EXPECT_EQ(client->Get(server.CategoryPath(), server.Auth()).status, 200);
}

TEST(DeadlineTest, ARequestFindingNoFreeConnectionFailsAtTheAcquisitionLimit) {
    LimitedServer server({.max_open = 1, .statement_ms = 3000, .acquire_ms = 250, .request_ms = 8000});
    Answer waiting;
    std::future<testing::HttpResponse> holder;
    WithCategoriesLocked(server, [&] {
        // Holds the only connection until the lock goes.
        holder = std::async(std::launch::async,
                            [&] { return server.Client()->Get(server.CategoryPath(), server.Auth()); });
        ASSERT_TRUE(server.ServerWaitsOnALock());
        waiting = Timed([&] { return server.Client()->Post("/api/v1/organizations", SignUpBody()); });
    });
    ExpectErrorEnvelope(waiting.response);
    EXPECT_GE(waiting.Millis(), 250);
    EXPECT_LT(waiting.Millis(), 2500);    // before the holder's statement would have timed out
    EXPECT_EQ(holder.get().status, 200);  // got its answer once the lock went
}

TEST(DeadlineTest, ShutdownFailsRequestsWaitingForAConnectionAtOnce) {
    LimitedServer server({.max_open = 1, .statement_ms = 3000, .acquire_ms = 8000, .request_ms = 10000});
    std::future<Answer> holder, waiting;
    Clock::time_point shutdown_began;
    bool clean = false;
    WithCategoriesLocked(server, [&] {
        holder = std::async(std::launch::async, [&] {
            return Timed([&] { return server.Client()->Get(server.CategoryPath(), server.Auth()); });
        });
        ASSERT_TRUE(server.ServerWaitsOnALock());
        waiting = std::async(std::launch::async, [&] {
            return Timed([&] { return server.Client()->Post("/api/v1/organizations", SignUpBody()); });
        });
        std::this_thread::sleep_for(300ms);  // parked for the connection by now
        shutdown_began = Clock::now();
        auto stopped = std::async(std::launch::async, [&] { return server.App().Shutdown(10s); });
        auto w = waiting.get();
        ExpectErrorEnvelope(w.response, 500);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(w.end - shutdown_began).count(),
                  1500);
        // The holder still has its connection: it ends at its statement timeout, and the stop with it.
        auto h = holder.get();
        ExpectErrorEnvelope(h.response);
        EXPECT_LT(w.end, h.end);
        clean = stopped.get();
    });
    EXPECT_TRUE(clean);
}

// A backend that stops answering altogether (its statement_timeout cannot fire): the request on
// it gets its answer at its deadline, and requests on other connections are served meanwhile.
TEST(DeadlineTest, ABackendThatStopsAnsweringHoldsUpOnlyItsOwnRequestUntilItsDeadline) {
    LimitedServer server({.max_open = 4, .statement_ms = 10000, .acquire_ms = 2000, .request_ms = 1500});
    auto backends = server.ServerBackends();
    ASSERT_EQ(backends.size(), 1u);  // the pool's one idle connection, from its start-up check
    const int pid = backends[0];
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << testing::kSkipMarker << "cannot signal the database's processes";
    struct Continue {
        int pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{pid};

    auto stalled = std::async(std::launch::async, [&] {
        return Timed([&] { return server.Client()->Post("/api/v1/organizations", SignUpBody()); });
    });
    std::this_thread::sleep_for(400ms);  // it has taken the stopped backend's connection
    auto client = server.Client();
    auto other = Timed([&] { return client->Get(server.CategoryPath(), server.Auth()); });
    auto s = stalled.get();

    EXPECT_EQ(other.response.status, 200) << other.response.body;
    EXPECT_LT(other.end, s.end);
    ExpectErrorEnvelope(s.response);
    EXPECT_GE(s.Millis(), 1450);
    EXPECT_LT(s.Millis(), 4000);
}

}  // namespace
}  // namespace pos
