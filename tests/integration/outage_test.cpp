// The database goes away under load and comes back: what clients are told, how hard the server
// tries to reconnect, what it logs, and how soon it serves again. The cluster is this test's own,
// so stopping it disturbs no other test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "app/app.hpp"
#include "db/postgres.hpp"
#include "logger/logger.hpp"
#include "support/test_env.hpp"
#include "util/password.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers are compared with this text byte for byte, so a change of key order or spacing on the
// server fails the test just as a change of wording would.
const std::string kUnavailableBody =
    R"({"success":false,"data":null,"errors":[{"code":"503","entity":"database","cause":"database unavailable"}]})";

// Returns the raw std::system status. Callers only compare it with 0, which means the command ran
// and succeeded.
int Run(const std::string& command) { return std::system(command.c_str()); }

// Draws random ports from 20000 to 32000 inclusive until one can be bound on loopback. The range
// lies under the usual Linux ephemeral range, which starts at 32768, so an outgoing connection is
// unlikely to be given this port while the cluster is down and needs it back for the restart.
uint16_t FreePortBelowEphemeral() {
    std::mt19937 rng(std::random_device{}());
    for (;;) {
        auto port = static_cast<uint16_t>(std::uniform_int_distribution<int>(20000, 32000)(rng));
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding is the whole probe. The socket is closed either way, because the cluster has to
        // bind the same port itself.
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (free) return port;
    }
}

// A PostgreSQL cluster of the test's own, through scripts/stack.
class Cluster {
public:
    // Leaves a running cluster with an empty pos database and the schema applied, or throws. The
    // port is chosen first because the start command and every psql call need it.
    Cluster() : port_(FreePortBelowEphemeral()) {
        dir_ = testing::SourceDir() + "/.local/outage-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
        // Sets the mode explicitly, since the one given by create_directories depends on the umask
        // of whoever runs the test.
        std::filesystem::permissions(dir_, std::filesystem::perms(0755));
        if (!Start()) throw std::runtime_error("cluster did not start");
        // ON_ERROR_STOP matters for the schema file: without it psql carries on after a failed
        // statement and still exits with 0. -X keeps a personal psqlrc from changing the result.
        std::string psql = "PGPASSWORD=pos psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
                           std::to_string(port_) + " -U pos ";
        // CREATE DATABASE needs a connection to a database that already exists, hence postgres
        // first and pos only for the schema.
        if (Run(psql + "-d postgres -c 'CREATE DATABASE pos'") != 0 ||
            Run(psql + "-d pos -f " + testing::SourceDir() + "/db/schema.sql") != 0)
            throw std::runtime_error("schema not applied");
    }
    ~Cluster() { Run(Stack("destroy " + dir_)); }
    // Serves both the first start and the restart. It reuses the same directory and port, so the
    // data survives and the pool's configured address stays valid.
    bool Start() { return Run(Stack("pg-start " + dir_ + " " + std::to_string(port_))) == 0; }
    bool Stop() { return Run(Stack("pg-stop " + dir_)) == 0; }
    uint16_t Port() const { return port_; }

private:
    // Script output is discarded, so a failure shows only through the exit status that Run
    // returns.
    static std::string Stack(const std::string& args) {
        return testing::SourceDir() + "/scripts/stack " + args + " >/dev/null 2>&1";
    }
    uint16_t port_;
    std::string dir_;
};

// One finished request as a load thread saw it. The time is taken when the answer arrives, not
// when the request was sent.
struct Outcome {
    Clock::time_point at;
    std::string what;
    long status;
    std::string body;
};

TEST(OutageTest, AStoppedDatabaseIsReportedAsUnavailableAndServiceResumesWithoutARestart) {
    if (!testing::HaveDatabase()) GTEST_SKIP() << testing::kSkipMarker << "run through scripts/test";
    // Declared before the pool and the app, so it is destroyed after them and the database
    // outlives its users.
    Cluster cluster;
    config::Config cfg;
    cfg.database = testing::DatabaseConfig("pos");
    cfg.database.Port = std::to_string(cluster.Port());
    // The limits are short against the 5 s outage: 1 s to acquire and 4 s per request, so blocked
    // requests can still finish inside the measured window.
    cfg.database.ConnectTimeoutInSecond = 2;
    cfg.database.AcquireTimeoutInMillisecond = 1000;
    cfg.server.RequestTimeoutInMillisecond = 4000;
    cfg.jwt.token.Secret = "outage-test-secret";
    cfg.log.LogLevel = "warn";  // what is left is what an operator would read about the outage
    cfg.log.LogFormat = "json";
    logger::Setup(cfg.log.LogLevel, cfg.log.LogFormat);
    auto pool = db::NewPostgres(cfg.database);
    ASSERT_TRUE(pool.has_value()) << pool.error().Message();
    auto app = std::make_unique<app::App>(*pool);
    ASSERT_TRUE(app->Initialize(cfg).has_value());
    // Listen yields a false value on success. Port 0 lets the system choose, so the address is
    // built from app->Port() afterwards.
    ASSERT_FALSE(app->Listen("127.0.0.1", 0));
    const std::string base = "http://127.0.0.1:" + std::to_string(app->Port());

    const Uuid org = Uuid::NewV4(), user = Uuid::NewV4();
    const std::string email = "admin-" + org.String().substr(0, 8) + "@example.com";
    ASSERT_TRUE(
        (*pool)
            ->ExecWrite(
                "INSERT INTO organizations (id, name, email, plan_type) VALUES ($1, 'Org', $2, 'basic')",
                {db::P(org), db::P(email)})
            .has_value());
    ASSERT_TRUE(
        (*pool)
            ->ExecWrite("INSERT INTO users (id, organization_id, name, email, password_hash, role) "
                        "VALUES ($1, $2, 'Admin', $3, $4, 'admin')",
                        {db::P(user), db::P(org), db::P(email), db::P(*util::HashPassword("password123"))})
            .has_value());
    testing::HttpClient setup(base);
    const std::string login = json::Dump(OrderedJson{{"email", email}, {"password", "password123"}});
    auto logged_in = setup.Post("/api/v1/auth/login", login);
    ASSERT_EQ(logged_in.status, 200) << logged_in.body;
    const std::vector<std::pair<std::string, std::string>> auth = {
        {"Authorization", "Bearer " + logged_in.JsonBody()["token"].get<std::string>()}};
    // Bad credentials are the client's fault and stay so.
    auto wrong =
        setup.Post("/api/v1/auth/login", json::Dump(OrderedJson{{"email", email}, {"password", "nope"}}));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.JsonBody()["message"], "invalid credentials");

    std::atomic<bool> stop{false};
    std::mutex mu;
    std::vector<Outcome> seen;
    std::atomic<int> signups{0};
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t) {
        load.emplace_back([&, t] {
            testing::HttpClient client(base);
            // Each thread starts at its own number, so the four kinds of request are mixed from
            // the beginning: thread 2 sends signup, health, guarded, login and then signup again.
            for (int i = t; !stop.load(); ++i) {
                Outcome o;
                testing::HttpResponse r;
                switch (i % 4) {
                    case 0:
                        o.what = "guarded", r = client.Get("/api/v1/users", auth);
                        break;
                    case 1:
                        o.what = "login", r = client.Post("/api/v1/auth/login", login);
                        break;
                    case 2: {
                        // The process id and a counter shared by all threads make each signup's
                        // names and email unique, so a signup does not fail as a duplicate.
                        std::string tag = std::to_string(::getpid()) + "-" + std::to_string(signups++);
                        o.what = "signup";
                        r = client.Post(
                            "/api/v1/organizations",
                            json::Dump(OrderedJson{{"organization_name", "Org " + tag},
                                                   {"plan_type", "basic"},
                                                   {"admin_name", "Admin " + tag},
                                                   {"admin_email", "admin-" + tag + "@example.com"},
                                                   {"admin_password", "secret1"},
                                                   {"outlet_name", "Main " + tag},
                                                   {"outlet_currency", "USD"}}));
                        break;
                    }
                    default:
                        o.what = "health", r = client.Get("/health");
                }
                // Taken before the lock, so waiting for the mutex does not shift the time.
                o.at = Clock::now();
                o.status = r.status;
                o.body = r.body;
                std::lock_guard lock(mu);
                seen.push_back(std::move(o));
            }
        });
    }
    std::this_thread::sleep_for(1s);

    auto log = std::make_unique<testing::CaptureStdout>();
    // The counters run from startup, so they are read just before the stop and subtracted later.
    // The second reading comes before the restart, which keeps reconnects to the returned database
    // out of the figures.
    const auto attempts_before = (*pool)->Database().Totals().attempts;
    const auto refused_before = (*pool)->Database().Totals().refused;
    const db::PoolStats stats_before = (*pool)->Stats();
    ASSERT_TRUE(cluster.Stop());
    const auto stopped = Clock::now();
    std::this_thread::sleep_for(5s);
    const auto attempts = (*pool)->Database().Totals().attempts - attempts_before;
    const auto refused = (*pool)->Database().Totals().refused - refused_before;
    const db::PoolStats stats_during = (*pool)->Stats();
    const auto restarting = Clock::now();
    ASSERT_TRUE(cluster.Start());
    const auto up = Clock::now();
    const std::string outage_log = log->Text();
    log.reset();  // what follows is the test's own output

    // Back: the first guarded request answered normally after the database is.
    Clock::time_point served{};
    // A default time_point means "not served yet". Only answers that arrived after Start returned
    // count, and the wait ends after 10 s.
    while (Clock::now() - up < 10s && served == Clock::time_point{}) {
        std::this_thread::sleep_for(20ms);
        std::lock_guard lock(mu);
        for (const auto& o : seen)
            if (o.what == "guarded" && o.at > up && o.status == 200) served = o.at;
    }
    // Once the threads are joined, seen is read without the mutex.
    stop = true;
    for (auto& t : load) t.join();

    const double outage_s = std::chrono::duration<double>(restarting - stopped).count();
    const double recovery_s = std::chrono::duration<double>(served - up).count();
    size_t log_lines = static_cast<size_t>(std::count(outage_log.begin(), outage_log.end(), '\n'));
    std::map<std::string, std::map<long, int>> during;
    for (const auto& o : seen) {
        // With the stop at 0 s and the restart at 5 s, answers from 0.5 s to 5 s are judged. Later
        // ones may already have reached the returning database.
        if (o.at < stopped + 500ms || o.at > restarting) continue;  // requests in flight at the stop
        ++during[o.what][o.status];
        // Health must stay 200 with the database gone; every other kind, login included, must give
        // the 503 body.
        if (o.what == "health") {
            EXPECT_EQ(o.status, 200);
        } else {
            EXPECT_EQ(o.status, 503) << o.what << ": " << o.body;
            EXPECT_EQ(o.body, kUnavailableBody) << o.what;
        }
    }
    for (const auto& [what, statuses] : during)
        for (const auto& [status, n] : statuses)
            std::printf("during the outage: %s %ld x%d\n", what.c_str(), status, n);
    std::printf(
        "connection attempts: %llu in %.1f s (%.1f/s); log lines: %zu; service back %.2f s after the "
        "database\n",
        static_cast<unsigned long long>(attempts), outage_s, attempts / outage_s, log_lines, recovery_s);
    // What the metrics report: failures are real attempts only, refusals are counted apart.
    const uint64_t failed = stats_during.open_failed - stats_before.open_failed;
    const uint64_t refusals = stats_during.open_refused - stats_before.open_refused;
    std::printf("pool during the outage: %llu failed connection attempts, %llu opens refused\n",
                static_cast<unsigned long long>(failed), static_cast<unsigned long long>(refusals));
    EXPECT_LE(failed, attempts);
    EXPECT_GE(failed, 1u);
    EXPECT_LE(refusals, refused);  // the pool's own probe may be refused too
    // Under load most opens must be turned away without contacting the server, so refusals have to
    // outnumber real failures.
    EXPECT_GT(refusals, failed);
    EXPECT_GT(during["guarded"][503], 10);  // the load did run during the outage
    // Over a 5 s outage this allows about 25 attempts in total, however many requests are waiting.
    EXPECT_LE(attempts / outage_s, 5.0);
    // More than ten guarded requests fail in the same period, along with logins and signups, so
    // one log line for each failure would soon break this limit.
    EXPECT_LE(log_lines, 20u) << outage_log;
    // The driver's words are the operator's: in the log, never in an answer.
    EXPECT_NE(outage_log.find("database unavailable: failed to connect to database"), std::string::npos)
        << outage_log;
    // Must come before the recovery check: an unset time makes recovery_s negative, which would
    // pass as less than 2.0.
    ASSERT_NE(served, Clock::time_point{}) << "not served again within 10 s";
    EXPECT_LT(recovery_s, 2.0);
    app->Shutdown(5s);
}

}  // namespace
}  // namespace pos
