#pragma once
// Bounded pool of libpq connections with per-connection prepared-statement caches.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "metrics/counters.hpp"
#include "util/error.hpp"
#include "util/fiber.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

struct pg_conn;
struct pg_result;

namespace pos::db {

// Error tags for the SQLSTATEs callers branch on.
inline constexpr std::string_view kUniqueViolation = "unique_violation";
inline constexpr std::string_view kForeignKeyViolation = "foreign_key_violation";
inline constexpr std::string_view kSerializationFailure = "serialization_failure";  // 40001
// A wait on the database ran out of time: the request's deadline, the pool's acquisition limit,
// connecting, or an answer that never came.
inline constexpr std::string_view kTimedOut = "timed_out";
// The database cannot be reached, or dropped the connection (errors::kDatabaseUnavailableTag).
inline constexpr std::string_view kUnavailable = errors::kDatabaseUnavailableTag;
// Either of the two: the database is not there for us, whatever the request asked.
bool IsUnavailable(const Error& e);

// A bound parameter in text form; nullopt is SQL NULL.
struct Param {
    std::optional<std::string> text;
};
using Params = std::vector<Param>;

Param P(std::string_view v);
Param P(const std::string& v);
Param P(const char* v);
Param P(const Uuid& v);
Param P(int64_t v);
Param P(int v);
Param P(double v);
Param P(bool v);
Param P(TimePoint v);
Param P(const Json& v);  // jsonb text
Param Null();
template <class T>
Param P(const std::optional<T>& v) {
    return v ? P(*v) : Null();
}

class Rows;

// One result row; columns are read by index or name. Values are text-format.
class Row {
public:
    Row(const Rows* rows, int index) : rows_(rows), index_(index) {}
    bool IsNull(int col) const;
    std::string_view Text(int col) const;
    std::string String(int col) const { return std::string(Text(col)); }
    Uuid GetUuid(int col) const;
    int64_t Int(int col) const;
    double Double(int col) const;
    bool Bool(int col) const;
    TimePoint Time(int col) const;
    Json GetJson(int col) const;  // NULL reads as an empty object

    std::optional<std::string> OptString(int col) const;
    std::optional<Uuid> OptUuid(int col) const;
    std::optional<int64_t> OptInt(int col) const;
    std::optional<double> OptDouble(int col) const;
    std::optional<bool> OptBool(int col) const;
    std::optional<TimePoint> OptTime(int col) const;

    int Column(std::string_view name) const;  // -1 when absent

private:
    const Rows* rows_;
    int index_;
};

class Rows {
public:
    Rows() = default;
    explicit Rows(pg_result* res);
    Rows(Rows&&) noexcept;
    Rows& operator=(Rows&&) noexcept;
    ~Rows();

    int Size() const;
    Row operator[](int i) const { return Row(this, i); }
    int64_t Affected() const;  // rows touched by INSERT/UPDATE/DELETE
    int Column(std::string_view name) const;
    pg_result* Raw() const { return res_; }

private:
    pg_result* res_ = nullptr;
};

// What a statement does, as its author declares it (never read off its SQL). A read may be sent
// once more on a fresh connection when the first one turns out to have been dropped; a write
// never is, as it may have happened. Inside a transaction nothing is sent twice.
// A report is a read planned for its own parameter values each time it runs, never from a plan
// cached for other values: its best plan depends on the range it covers (a day or two years).
enum class Kind : uint8_t { Write, Read, Report };
constexpr bool IsRead(Kind k) { return k != Kind::Write; }

// The kind has no default: a statement that does not say what it is does not compile.
struct Statement {
    Statement(std::string sql, Params params, Kind kind)
        : sql(std::move(sql)), params(std::move(params)), kind(kind) {}
    std::string sql;
    Params params;
    Kind kind;
};

// Anything that runs statements: the pool (one statement per leased connection) or a transaction.
class Executor {
public:
    virtual ~Executor() = default;
    // `?` placeholders are not used here: SQL is written with $1..$n.
    virtual Result<Rows> Run(Kind kind, std::string_view sql, const Params& params) = 0;

    Result<Rows> ExecRead(std::string_view sql, const Params& params = {}) {
        return Run(Kind::Read, sql, params);
    }
    Result<Rows> ExecWrite(std::string_view sql, const Params& params = {}) {
        return Run(Kind::Write, sql, params);
    }

    // Independent statements, answered in order. The pool sends them in one round trip where it
    // can; the results are those the statements would have given one by one.
    virtual std::vector<Result<Rows>> ExecAll(const std::vector<Statement>& statements);
};

// How long one wait on the database may last, and what to say when it does not end in time.
struct WaitLimit {
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
    std::string_view expired = "context deadline exceeded";
    Error Expired() const { return Error(std::string(expired), kTimedOut); }
};

class Connection {
public:
    // Connects without blocking the calling fiber's loop; gives up at the dsn's connect_timeout or
    // at limit, whichever comes first.
    static Result<std::unique_ptr<Connection>> Open(const std::string& dsn, const WaitLimit& limit = {});
    ~Connection();
    // A wait that runs out of time abandons the connection: it is closed, never reused.
    Result<Rows> Exec(Kind kind, std::string_view sql, const Params& params, const WaitLimit& limit = {});
    enum class Outcome {
        Answered,     // every statement has its own result
        Unsupported,  // not sent: the connection cannot take a pipeline now
        Broken,       // the connection failed; some statements may have run
        Expired,      // out of time; the connection was abandoned
    };
    // All statements in one pipeline.
    Outcome ExecPipeline(const std::vector<Statement>& statements, const WaitLimit& limit,
                         std::vector<Result<Rows>>& out);
    bool Healthy() const;
    // Healthy and outside any transaction: fit to go back to the pool.
    bool Reusable() const;
    // The server refused a write as read-only (SQLSTATE 25006): it is a standby now, never reused.
    bool ReadOnlyRefused() const { return read_only_; }
    std::chrono::steady_clock::time_point Created() const { return created_; }
    // When it last went back to the pool (set by the pool).
    std::chrono::steady_clock::time_point idle_since{};
    const fiber::FdRegistration& Registration() const { return reg_; }

private:
    enum class Step { Ok, Broken, Expired };
    explicit Connection(pg_conn* c) : conn_(c), created_(std::chrono::steady_clock::now()) {}
    Step Flush(const WaitLimit& limit);
    Step AwaitInput(const WaitLimit& limit, bool read_first = false);
    // The result PQexec would have given (the last one), or null.
    Step AwaitResult(const WaitLimit& limit, pg_result*& out);
    void Abandon();

    pg_conn* conn_;
    std::chrono::steady_clock::time_point created_;
    fiber::FdRegistration reg_;  // the socket's place in an I/O thread's wait set
    // SQL text -> statement name; looked up by string_view so a hit copies nothing.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> prepared_;
    size_t statements_named_ = 0;  // names are never reused, even for failed prepares
    bool read_only_ = false;
};

struct PoolOptions {
    int max_open = 0;                      // 0: unbounded
    int max_idle = 2;                      // <= 0: keep none
    std::chrono::seconds max_lifetime{0};  // 0: forever
    std::chrono::milliseconds slow_threshold{200};
    // Waiting for a connection while all max_open are in use; 0: no limit of its own.
    std::chrono::milliseconds acquire_timeout{5000};
    // Waiting for any one answer, for a database that stopped answering (its own statement_timeout
    // cannot fire then); 0: no limit of its own.
    std::chrono::milliseconds reply_timeout{0};
    // Connections above max_idle are closed only once they have stayed idle this long, so a
    // busy pool does not close and reopen connections at every release; 0: closed at once.
    // (Each connection lives max_lifetime less up to a tenth of it, drawn per connection, so
    // connections opened together do not all expire together.)
    std::chrono::milliseconds idle_timeout{3000};
};

// What the pool has done since it was made, for tests and metrics.
struct PoolStats {
    uint64_t opened = 0;           // connections established
    uint64_t open_failed = 0;      // attempts that did not connect
    uint64_t open_refused = 0;     // opens refused without an attempt while the database was down
    uint64_t closed_idle = 0;      // idle above max_idle for idle_timeout
    uint64_t closed_lifetime = 0;  // reached its lifetime
    uint64_t closed_broken = 0;    // failed, abandoned, or left mid-transaction
    uint64_t closed_shrunk = 0;    // above a smaller max_idle set by SetOptions
    uint64_t waits = 0;            // acquisitions that had to wait for a connection
    uint64_t wait_timeouts = 0;    // of those, how many gave up
    int open = 0;                  // now: open or being opened
    int idle = 0;                  // now: in the pool, unused
    int waiting = 0;               // now: callers waiting for a connection
};

// Latency histograms the pool keeps for metrics, always on: beside a database round trip an
// uncontended atomic add is noise.
struct PoolTimings {
    // How long each acquisition waited for a connection (0 when one was free), opening excluded.
    metrics::Histogram acquire_wait{metrics::kDatabaseBuckets};
    metrics::Histogram statement{metrics::kDatabaseBuckets};  // one statement, sent to its answer
    metrics::Histogram pipeline{metrics::kDatabaseBuckets};   // one batch of ExecAll, as a whole
};

// What the pool's connection attempts find of the database. Once one fails, the database counts as
// down: one attempt at a time is let through, spaced by exponential backoff with jitter, and every
// other caller fails at once instead of connecting. Changes are logged once; in between, a line at
// most every few seconds counts the attempts and refusals.
class Reachability {
public:
    struct Options {
        std::chrono::milliseconds first_backoff{50};
        std::chrono::milliseconds max_backoff{1000};
        std::chrono::milliseconds report_every{5000};
    };
    Reachability() : Reachability(Options{}) {}
    explicit Reachability(Options options) : options_(options) {}

    enum class Admission { Go, Probe, Refused };
    Admission Admit();
    // The outcome of an admitted attempt. True when the database was down until now.
    bool Connected(Admission admitted);
    void Failed(Admission admitted, const Error& error);
    // An admitted attempt that the caller gave up on before it could tell (its own deadline).
    void Abandoned(Admission admitted);
    bool Down() const;

    struct Counts {
        uint64_t attempts = 0;  // connections tried, in all
        uint64_t refused = 0;   // callers failed at once while down
    };
    Counts Totals() const;

private:
    void ReportLocked(std::chrono::steady_clock::time_point now);

    Options options_;
    mutable std::mutex mu_;
    bool down_ = false;
    bool probing_ = false;
    std::chrono::milliseconds backoff_{0};
    std::chrono::steady_clock::time_point next_attempt_{}, down_since_{}, last_report_{};
    uint64_t failed_since_report_ = 0, refused_since_report_ = 0;
    std::string last_error_;
    Counts totals_;
    uint64_t jitter_state_ = 0x9e3779b97f4a7c15ull;
};

class Pool;

// A leased connection, returned to the pool on destruction.
class Lease {
public:
    Lease(Pool* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept = delete;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

private:
    Pool* pool_;
    std::unique_ptr<Connection> conn_;
};

// Every wait here ends at the calling request's deadline (fiber::Locals::deadline) at the latest.
class Pool final : public Executor {
public:
    Pool(std::string dsn, PoolOptions options);
    ~Pool() override;

    // Opens one connection and runs a trivial statement.
    Status Ping();
    void SetOptions(PoolOptions options);
    // Waits at most acquire_timeout for a connection when all are in use.
    Result<Lease> Acquire();
    Result<Rows> Run(Kind kind, std::string_view sql, const Params& params) override;
    std::vector<Result<Rows>> ExecAll(const std::vector<Statement>& statements) override;

    // Runs fn inside BEGIN/COMMIT; rolls back when fn fails (or throws). While fn runs, every
    // statement this thread issues through the pool joins the transaction; a nested call joins
    // the outer one.
    Status Transaction(const std::function<Status()>& fn);
    // The same for reads that must agree with each other: one snapshot for all of them
    // (REPEATABLE READ, READ ONLY, which never fails to serialize). Inside a transaction it joins
    // it; a write transaction cannot be opened inside a read one. Like a lone read, it runs once
    // more (fn too) on a fresh connection when its connection turns out to have been dropped.
    Status ReadTransaction(const std::function<Status()>& fn);
    bool InTransaction() const;
    // Inside a transaction: a write sent with its COMMIT, in the same round trip; should it fail,
    // nothing commits and the transaction fails with the error as `on_failure` words it. Outside
    // one it runs at once. For writes whose row locks are contended: held for that round trip only.
    using FailureWording = std::function<Error(const Error&)>;
    Status AtCommit(Statement statement, FailureWording on_failure = {});

    // Closes the idle connections: new ones go through target_session_attrs again (a standby
    // pool whose server was promoted).
    void CloseIdle() { DropIdle(); }

    // While draining (the server is shutting down), nobody waits for a connection: those
    // waiting fail at once, as do later callers that would have to wait.
    void SetDraining(bool draining);

    int OpenCount() const;
    const Reachability& Database() const { return reachability_; }
    PoolStats Stats() const;
    const PoolTimings& Timings() const { return timings_; }

private:
    friend class Lease;
    struct FiberWaiter {
        fiber::Fiber* fiber;
        std::unique_ptr<Connection> conn;  // handed over by Release; null grants a free slot
        bool refused = false;              // failed by SetDraining
    };
    void Release(std::unique_ptr<Connection> conn);
    Result<Lease> OpenLeased();
    void HandOffLocked(std::unique_ptr<Connection> conn, std::unique_lock<std::mutex>& lock);
    void DropIdle();
    // The public calls without noting an outage for the request (see fiber::Locals).
    Result<Rows> RunOnce(Kind kind, std::string_view sql, const Params& params);
    std::vector<Result<Rows>> ExecAllOnce(const std::vector<Statement>& statements);
    // dropped: set when it failed because its connection had been dropped.
    Status TransactionOnce(bool read_only, const std::function<Status()>& fn, bool* dropped = nullptr);
    // Idle and lifetime upkeep, run by the reaper thread; while the database is down, it also
    // tries to connect (ProbeOnce) as the backoff allows.
    void ReapLoop();
    void ProbeOnce();
    std::vector<std::unique_ptr<Connection>> TakeReapableLocked(std::chrono::steady_clock::time_point now);
    bool ExpiredLocked(const Connection& conn, std::chrono::steady_clock::time_point now) const;
    std::chrono::milliseconds ReapPeriodLocked() const;

    std::string dsn_;
    PoolOptions options_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Connection>> idle_;
    std::deque<FiberWaiter*> fiber_waiters_;
    int open_ = 0;
    bool draining_ = false;
    Reachability reachability_;
    int thread_waiters_ = 0;  // callers outside fibers blocked on cv_
    PoolStats stats_;
    PoolTimings timings_;
    bool stopping_ = false;
    std::condition_variable reap_cv_;
    std::thread reaper_;  // last: it uses everything above
};

// What fn reads, read in one Pool::ReadTransaction: statements that must agree with each other.
template <class F>
auto ReadInSnapshot(Pool& pool, F&& fn) -> decltype(fn()) {
    std::optional<decltype(fn())> out;
    auto done = pool.ReadTransaction([&]() -> Status {
        out.emplace(fn());
        if (!*out) return std::unexpected(out->error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return std::move(*out);
}

// Logs a failed or slow statement on standard output (placeholders only, never values).
void ReportStatement(std::string_view sql, std::chrono::steady_clock::duration took, int64_t rows,
                     const Error* err, std::chrono::milliseconds slow_threshold);

}  // namespace pos::db
