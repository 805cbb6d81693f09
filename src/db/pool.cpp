#include "db/pool.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <libpq-fe.h>

#include "logger/logger.hpp"
#include "util/fiber.hpp"

namespace pos::db {
namespace {

constexpr size_t kMaxPreparedPerConnection = 512;

Error ResultError(const PGresult* res, PGconn* conn) {
    const char* sev = res ? PQresultErrorField(res, PG_DIAG_SEVERITY) : nullptr;
    const char* msg = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (!msg) {
        std::string text = conn ? PQerrorMessage(conn) : "unknown database error";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return Error(text.empty() ? "unknown database error" : text);
    }
    std::string_view tag;
    if (code && std::strcmp(code, "23505") == 0) tag = kUniqueViolation;
    if (code && std::strcmp(code, "23503") == 0) tag = kForeignKeyViolation;
    return Error(fmt::format("{}: {} (SQLSTATE {})", sev ? sev : "ERROR", msg, code ? code : ""), tag);
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

template <class T>
bool ParseNumber(std::string_view s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "2025-03-07 10:00:00.25+00", "+05:30" offsets too.
TimePoint ParseTimestamp(std::string_view s) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (s.size() < 19) return {};
    ParseNumber(s.substr(0, 4), y);
    ParseNumber(s.substr(5, 2), mo);
    ParseNumber(s.substr(8, 2), d);
    ParseNumber(s.substr(11, 2), h);
    ParseNumber(s.substr(14, 2), mi);
    ParseNumber(s.substr(17, 2), se);
    size_t i = 19;
    int64_t micros = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (digits < 6) {
                micros = micros * 10 + (s[i] - '0');
                ++digits;
            }
            ++i;
        }
        while (digits++ < 6) micros *= 10;
    }
    int offset = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int oh = 0, om = 0, os = 0;
        ParseNumber(s.substr(i, 2), oh);
        i += 2;
        if (i < s.size() && s[i] == ':') {
            ParseNumber(s.substr(i + 1, 2), om);
            i += 3;
        }
        if (i < s.size() && s[i] == ':') ParseNumber(s.substr(i + 1, 2), os);
        offset = sign * (oh * 3600 + om * 60 + os);
    }
    sys_days day = year{y} / month{static_cast<unsigned>(mo)} / std::chrono::day{static_cast<unsigned>(d)};
    return time_point_cast<microseconds>(day) + hours(h) + minutes(mi) + seconds(se) + microseconds(micros) -
           seconds(offset);
}

}  // namespace

Param P(std::string_view v) { return Param{std::string(v)}; }
Param P(const std::string& v) { return Param{v}; }
Param P(const char* v) { return Param{std::string(v)}; }
Param P(const Uuid& v) { return Param{v.String()}; }
Param P(int64_t v) { return Param{std::to_string(v)}; }
Param P(int v) { return Param{std::to_string(v)}; }
Param P(double v) {
    std::string s;
    json::AppendNumber(s, v);
    return Param{s};
}
Param P(bool v) { return Param{v ? "true" : "false"}; }
Param P(TimePoint v) { return Param{json::FormatTime(v)}; }
Param P(const Json& v) { return Param{json::Dump(v)}; }
Param Null() { return Param{}; }

// ---- Rows / Row

Rows::Rows(pg_result* res) : res_(res) {}
Rows::Rows(Rows&& o) noexcept : res_(o.res_) { o.res_ = nullptr; }
Rows& Rows::operator=(Rows&& o) noexcept {
    if (this != &o) {
        if (res_) PQclear(res_);
        res_ = o.res_;
        o.res_ = nullptr;
    }
    return *this;
}
Rows::~Rows() {
    if (res_) PQclear(res_);
}
int Rows::Size() const { return res_ ? PQntuples(res_) : 0; }
int64_t Rows::Affected() const {
    if (!res_) return 0;
    const char* n = PQcmdTuples(res_);
    int64_t v = 0;
    if (n && *n) ParseNumber(std::string_view(n), v);
    return v;
}
int Rows::Column(std::string_view name) const {
    if (!res_) return -1;
    return PQfnumber(res_, std::string(name).c_str());
}

bool Row::IsNull(int col) const { return PQgetisnull(rows_->Raw(), index_, col) != 0; }
std::string_view Row::Text(int col) const {
    auto* r = rows_->Raw();
    return std::string_view(PQgetvalue(r, index_, col), static_cast<size_t>(PQgetlength(r, index_, col)));
}
Uuid Row::GetUuid(int col) const { return IsNull(col) ? Uuid{} : Uuid::ParseOrNil(Text(col)); }
int64_t Row::Int(int col) const {
    int64_t v = 0;
    if (!IsNull(col)) ParseNumber(Text(col), v);
    return v;
}
double Row::Double(int col) const {
    if (IsNull(col)) return 0;
    double v = 0;
    auto t = Text(col);
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}
bool Row::Bool(int col) const { return !IsNull(col) && Text(col) == "t"; }
TimePoint Row::Time(int col) const { return IsNull(col) ? TimePoint{} : ParseTimestamp(Text(col)); }
Json Row::GetJson(int col) const {
    if (IsNull(col)) return Json::object();
    return Json::parse(Text(col), nullptr, false);
}
std::optional<std::string> Row::OptString(int col) const {
    if (IsNull(col)) return std::nullopt;
    return String(col);
}
std::optional<Uuid> Row::OptUuid(int col) const {
    if (IsNull(col)) return std::nullopt;
    return GetUuid(col);
}
std::optional<int64_t> Row::OptInt(int col) const {
    if (IsNull(col)) return std::nullopt;
    return Int(col);
}
std::optional<double> Row::OptDouble(int col) const {
    if (IsNull(col)) return std::nullopt;
    return Double(col);
}
std::optional<bool> Row::OptBool(int col) const {
    if (IsNull(col)) return std::nullopt;
    return Bool(col);
}
std::optional<TimePoint> Row::OptTime(int col) const {
    if (IsNull(col)) return std::nullopt;
    return Time(col);
}
int Row::Column(std::string_view name) const { return rows_->Column(name); }

// ---- Connection

namespace {

// Our connection strings carry run-time settings (TimeZone=UTC) as plain keywords; libpq wants
// those in `options`, so split them out.
std::vector<std::pair<std::string, std::string>> ConnParams(const std::string& dsn) {
    static constexpr std::string_view kLibpq[] = {"host", "hostaddr", "port", "dbname", "user", "password",
                                                  "sslmode", "connect_timeout", "application_name",
                                                  "sslrootcert", "sslcert", "sslkey", "target_session_attrs"};
    std::vector<std::pair<std::string, std::string>> out;
    std::string options;
    size_t i = 0;
    while (i < dsn.size()) {
        while (i < dsn.size() && dsn[i] == ' ') ++i;
        if (i >= dsn.size()) break;
        size_t eq = dsn.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = dsn.substr(i, eq - i);
        size_t end = dsn.find(' ', eq + 1);
        std::string value = dsn.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        i = end == std::string::npos ? dsn.size() : end + 1;
        bool known = false;
        for (auto k : kLibpq) known |= key == k;
        if (known) {
            out.emplace_back(std::move(key), std::move(value));
        } else {
            if (!options.empty()) options += ' ';
            options += "-c " + key + "=" + value;
        }
    }
    if (!options.empty()) out.emplace_back("options", options);
    return out;
}

// libpq's view of bound parameters; null pointers are SQL NULLs.
std::vector<const char*> ParamValues(const Params& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.text ? p.text->c_str() : nullptr);
    return values;
}

// Parks until the next result can be read without blocking (or the connection broke).
// With read_first, what the socket already holds is read before parking: libpq reads at most its
// buffer's free space at a time, so the later results of a large batch are often there already,
// and a read is cheaper than a trip through the event loop. Right after sending, nothing is.
void AwaitInput(PGconn* conn, fiber::FdRegistration& reg, bool read_first = false) {
    if (read_first && PQisBusy(conn) && !PQconsumeInput(conn)) return;
    while (PQisBusy(conn) && PQsocket(conn) >= 0) {
        fiber::WaitReadable(PQsocket(conn), reg);
        if (!PQconsumeInput(conn)) break;
    }
}

// In a fiber the reply is awaited on the event loop, which serves other requests meanwhile; the
// result is the one PQexec would have returned (the last, or the first failure).
PGresult* AwaitResult(PGconn* conn, fiber::FdRegistration& reg, bool sent) {
    if (!sent) return nullptr;
    AwaitInput(conn, reg);
    PGresult* kept = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        if (kept) PQclear(kept);
        kept = r;
        if (PQstatus(conn) == CONNECTION_BAD) break;
    }
    return kept;
}

PGresult* RunPrepare(PGconn* conn, fiber::FdRegistration& reg, const char* name, const char* sql) {
    if (!fiber::InFiber()) return PQprepare(conn, name, sql, 0, nullptr);
    return AwaitResult(conn, reg, PQsendPrepare(conn, name, sql, 0, nullptr) == 1);
}

PGresult* RunPrepared(PGconn* conn, fiber::FdRegistration& reg, const char* name, int n,
                      const char* const* values) {
    if (!fiber::InFiber()) return PQexecPrepared(conn, name, n, values, nullptr, nullptr, 0);
    return AwaitResult(conn, reg, PQsendQueryPrepared(conn, name, n, values, nullptr, nullptr, 0) == 1);
}

PGresult* RunParams(PGconn* conn, fiber::FdRegistration& reg, const char* sql, int n, const char* const* values) {
    if (!fiber::InFiber()) return PQexecParams(conn, sql, n, nullptr, values, nullptr, nullptr, 0);
    return AwaitResult(conn, reg, PQsendQueryParams(conn, sql, n, nullptr, values, nullptr, nullptr, 0) == 1);
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& dsn) {
    auto params = ConnParams(dsn);
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!c) return Fail("failed to connect: out of memory");
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = Trim(PQerrorMessage(c));
        PQfinish(c);
        return Fail(fmt::format("failed to connect to database: {}", msg));
    }
    return std::unique_ptr<Connection>(new Connection(c));
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

bool Connection::Healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

Result<Rows> Connection::Exec(std::string_view sql, const Params& params) {
    auto values = ParamValues(params);
    const int n = static_cast<int>(params.size());

    PGresult* res = nullptr;
    auto it = prepared_.find(sql);
    if (it == prepared_.end() && prepared_.size() < kMaxPreparedPerConnection) {
        std::string key(sql);
        std::string name = fmt::format("s{}", ++statements_named_);
        PGresult* prep = RunPrepare(conn_, reg_, name.c_str(), key.c_str());
        bool ok = prep && PQresultStatus(prep) == PGRES_COMMAND_OK;
        if (!ok) {
            Error e = ResultError(prep, conn_);
            if (prep) PQclear(prep);
            return std::unexpected(e);
        }
        PQclear(prep);
        it = prepared_.emplace(std::move(key), std::move(name)).first;
    }
    if (it != prepared_.end()) {
        res = RunPrepared(conn_, reg_, it->second.c_str(), n, values.data());
    } else {
        res = RunParams(conn_, reg_, std::string(sql).c_str(), n, values.data());
    }
    auto st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        Error e = ResultError(res, conn_);
        if (res) PQclear(res);
        return std::unexpected(e);
    }
    return Rows(res);
}

std::vector<Result<Rows>> Connection::ExecPipeline(const std::vector<Statement>& statements, const Statement* lead) {
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn_) != 1) return {};
    struct Pending {
        bool prepare = false;  // a Parse sent ahead of its statement
        std::string name;
        const Statement* stmt = nullptr;
    };
    const size_t total = statements.size() + (lead ? 1 : 0);
    std::vector<Pending> pending;
    bool sent = true;
    size_t planned = prepared_.size();
    for (size_t i = 0; i < total; ++i) {
        const Statement& st = lead ? (i == 0 ? *lead : statements[i - 1]) : statements[i];
        auto values = ParamValues(st.params);
        const int n = static_cast<int>(st.params.size());
        auto it = prepared_.find(std::string_view(st.sql));
        std::string name;
        if (it != prepared_.end()) {
            name = it->second;
        } else if (planned < kMaxPreparedPerConnection) {
            ++planned;
            name = fmt::format("s{}", ++statements_named_);
            sent = sent && PQsendPrepare(conn_, name.c_str(), st.sql.c_str(), 0, nullptr) == 1;
            pending.push_back({true, name, &st});
        }
        if (!name.empty()) {
            sent = sent && PQsendQueryPrepared(conn_, name.c_str(), n, values.data(), nullptr, nullptr, 0) == 1;
        } else {
            sent = sent && PQsendQueryParams(conn_, st.sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0) == 1;
        }
        pending.push_back({false, {}, &st});
    }
    sent = sent && PQpipelineSync(conn_) == 1;

    // Each item answers with one result and a null; the sync closes the batch.
    bool first = true;
    auto next = [&]() -> PGresult* {
        AwaitInput(conn_, reg_, !first);
        first = false;
        return PQgetResult(conn_);
    };
    std::vector<Result<Rows>> out;
    out.reserve(total);
    bool broken = !sent;
    for (const auto& item : pending) {
        PGresult* res = broken ? nullptr : next();
        if (!res) broken = true;
        while (!broken) {  // drain to the item's terminating null
            PGresult* extra = next();
            if (!extra) break;
            PQclear(extra);
        }
        auto st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
        if (item.prepare) {
            if (ok) prepared_.emplace(item.stmt->sql, item.name);
            if (res) PQclear(res);
            continue;
        }
        if (ok) {
            out.emplace_back(Rows(res));
        } else {
            out.emplace_back(std::unexpected(ResultError(res, conn_)));
            if (res) PQclear(res);
        }
    }
    if (!broken) {
        PGresult* sync = next();
        broken = !sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        if (sync) PQclear(sync);
    }
    if (broken || PQexitPipelineMode(conn_) != 1) {
        // Out of step with the server: this connection is not reused.
        PQfinish(conn_);
        conn_ = nullptr;
        for (auto& r : out)
            if (r) r = std::unexpected(Error("pipeline failed"));
        while (out.size() < total) out.emplace_back(std::unexpected(Error("pipeline failed")));
    }
    return out;
}

std::vector<Result<Rows>> Executor::ExecAll(const std::vector<Statement>& statements) {
    std::vector<Result<Rows>> out;
    out.reserve(statements.size());
    for (const auto& st : statements) out.push_back(Exec(st.sql, st.params));
    return out;
}

// ---- Pool

Pool::Pool(std::string dsn, PoolOptions options) : dsn_(std::move(dsn)), options_(options) {}

Pool::~Pool() = default;

void Pool::SetOptions(PoolOptions options) {
    std::lock_guard lock(mu_);
    if (options.max_open > 0 && options.max_idle > options.max_open) options.max_idle = options.max_open;
    options_ = options;
    while (static_cast<int>(idle_.size()) > std::max(options_.max_idle, 0)) {
        idle_.pop_front();
        --open_;
    }
    cv_.notify_all();
}

int Pool::OpenCount() const {
    std::lock_guard lock(mu_);
    return open_;
}

namespace {
constexpr long kAffinityScan = 16;
}  // namespace

Result<Lease> Pool::Acquire() {
    std::unique_lock lock(mu_);
    for (;;) {
        while (!idle_.empty()) {
            // Most recently used first, preferring one already in this I/O thread's wait set
            // (moving a socket between sets costs two extra system calls per wait).
            auto pick = idle_.end() - 1;
            for (auto it = idle_.rbegin(); it != idle_.rend() && it - idle_.rbegin() < kAffinityScan; ++it) {
                if (fiber::RegisteredHere((*it)->Registration())) {
                    pick = std::prev(it.base());
                    break;
                }
            }
            auto conn = std::move(*pick);
            idle_.erase(pick);
            bool expired = options_.max_lifetime.count() > 0 &&
                           std::chrono::steady_clock::now() - conn->Created() > options_.max_lifetime;
            if (expired || !conn->Healthy()) {
                --open_;
                lock.unlock();
                conn.reset();  // close outside the lock
                lock.lock();
                continue;
            }
            return Lease(this, std::move(conn));
        }
        if (options_.max_open <= 0 || open_ < options_.max_open) {
            ++open_;
            lock.unlock();
            return OpenLeased();
        }
        if (fiber::InFiber()) {
            // A blocked I/O thread would stall every request on it, including those holding
            // the connections we wait for: park instead and let Release hand one over.
            FiberWaiter w{fiber::Current(), nullptr};
            fiber_waiters_.push_back(&w);
            lock.unlock();
            fiber::Park();
            if (w.conn) return Lease(this, std::move(w.conn));
            return OpenLeased();  // granted a free slot (open_ already counts it)
        }
        cv_.wait(lock);
    }
}

Result<Lease> Pool::OpenLeased() {
    // Connecting can take as long as TCP's own timeout when the database host is unreachable:
    // never on an I/O thread, where it would freeze every connection served there.
    Result<std::unique_ptr<Connection>> conn;
    fiber::RunBlocking([&] { conn = Connection::Open(dsn_); });
    if (!conn) {
        std::unique_lock lock(mu_);
        --open_;
        HandOffLocked(nullptr, lock);
        return std::unexpected(conn.error());
    }
    return Lease(this, std::move(*conn));
}

// Gives a returned connection (or, with conn null, a freed slot) to a parked fiber if one waits,
// else wakes a blocked thread. Unlocks.
void Pool::HandOffLocked(std::unique_ptr<Connection> conn, std::unique_lock<std::mutex>& lock) {
    if (!fiber_waiters_.empty() && (conn || options_.max_open <= 0 || open_ < options_.max_open)) {
        FiberWaiter* w = fiber_waiters_.front();
        fiber_waiters_.pop_front();
        if (!conn) ++open_;
        w->conn = std::move(conn);
        fiber::Fiber* waiter = w->fiber;
        lock.unlock();
        fiber::Wake(waiter);
        return;
    }
    if (conn) idle_.push_back(std::move(conn));
    lock.unlock();
    cv_.notify_one();
}

void Pool::Release(std::unique_ptr<Connection> conn) {
    std::unique_lock lock(mu_);
    bool keep = conn && conn->Healthy() &&
                (static_cast<int>(idle_.size()) < options_.max_idle || !fiber_waiters_.empty()) &&
                (options_.max_lifetime.count() == 0 ||
                 std::chrono::steady_clock::now() - conn->Created() <= options_.max_lifetime);
    std::unique_ptr<Connection> dropped;
    if (!keep) {
        --open_;
        dropped = std::move(conn);
    }
    HandOffLocked(std::move(conn), lock);
    dropped.reset();  // closed outside the lock
}

Lease::~Lease() {
    if (pool_ && conn_) pool_->Release(std::move(conn_));
}

Status Pool::Ping() {
    auto lease = Acquire();
    if (!lease) return std::unexpected(lease.error());
    auto r = (*lease)->Exec("SELECT 1", {});
    if (!r) return std::unexpected(r.error());
    return {};
}

namespace {

Result<Rows> Timed(Connection& c, std::string_view sql, const Params& params, std::chrono::milliseconds slow) {
    auto start = std::chrono::steady_clock::now();
    auto r = c.Exec(sql, params);
    auto took = std::chrono::steady_clock::now() - start;
    if (!r) {
        ReportStatement(sql, took, 0, &r.error(), slow);
    } else if (took >= slow) {
        ReportStatement(sql, took, r->Size() ? r->Size() : r->Affected(), nullptr, slow);
    }
    return r;
}

// A pipeline is timed as a whole: when it was slow, each answered statement is reported with it.
void ReportSlowBatch(const Statement* lead, const std::vector<Statement>& statements,
                     const std::vector<Result<Rows>>& out, std::chrono::steady_clock::duration took,
                     std::chrono::milliseconds slow) {
    if (took < slow) return;
    const size_t skip = lead ? 1 : 0;
    for (size_t i = 0; i < out.size() && i < statements.size() + skip; ++i)
        if (out[i]) ReportStatement(i < skip ? lead->sql : statements[i - skip].sql, took, out[i]->Size(), nullptr, slow);
}

class TxExecutor final : public Executor {
public:
    TxExecutor(Connection& c, std::chrono::milliseconds slow) : c_(c), slow_(slow) {}
    Result<Rows> Exec(std::string_view sql, const Params& params) override { return Timed(c_, sql, params, slow_); }
    using Executor::Exec;

private:
    Connection& c_;
    std::chrono::milliseconds slow_;
};

// The transaction open for this request (its fiber, or its thread outside fibers), if any:
// statements issued through the pool while it is open join it, so repositories need not be
// told about transactions.
TxExecutor* OpenTx(const Pool* pool) {
    auto& l = fiber::CurrentLocals();
    return l.db_tx_pool == pool ? static_cast<TxExecutor*>(l.db_tx) : nullptr;
}

}  // namespace

bool Pool::InTransaction() const { return OpenTx(this) != nullptr; }

Result<Rows> Pool::Exec(std::string_view sql, const Params& params) {
    if (auto* tx = OpenTx(this)) return tx->Exec(sql, params);
    return ExecNow(sql, params);
}

Result<Rows> Pool::ExecNow(std::string_view sql, const Params& params) {
    bool broken = false;
    Result<Rows> r;
    {
        auto lease = Acquire();
        if (!lease) return std::unexpected(lease.error());
        r = Timed(**lease, sql, params, options_.slow_threshold);
        broken = !r && !(*lease)->Healthy();
    }  // the broken connection is discarded here, before a new one is taken
    // An idle connection the server dropped (restart, timeout) fails on first use. A read is
    // safe to run again on a fresh connection; a write might have happened, so it is not retried.
    if (broken && sql.size() >= 6 && (sql.substr(0, 6) == "SELECT" || sql.substr(0, 6) == "select")) {
        auto fresh = Acquire();
        if (!fresh) return std::unexpected(fresh.error());
        return Timed(**fresh, sql, params, options_.slow_threshold);
    }
    return r;
}

std::vector<Result<Rows>> Pool::ExecAll(const std::vector<Statement>& statements) {
    return ExecAllNow(statements);
}

std::vector<Result<Rows>> Pool::ExecAllNow(const std::vector<Statement>& statements) {
    // Outside fibers nothing waits in parallel anyway; inside a transaction the statements
    // belong to it.
    if (statements.size() < 2 || !fiber::InFiber() || OpenTx(this)) return Executor::ExecAll(statements);
    std::vector<Result<Rows>> out;
    {
        auto lease = Acquire();
        if (!lease) return Executor::ExecAll(statements);
        auto start = std::chrono::steady_clock::now();
        out = (*lease)->ExecPipeline(statements);
        ReportSlowBatch(nullptr, statements, out, std::chrono::steady_clock::now() - start, options_.slow_threshold);
    }
    // Any failure: run them one by one, so that what is reported and returned is exactly what
    // separate statements give (a failed one in a pipeline also aborts those after it).
    bool failed = out.size() != statements.size() ||
                  std::any_of(out.begin(), out.end(), [](const Result<Rows>& r) { return !r; });
    if (failed) return Executor::ExecAll(statements);
    return out;
}

Status Pool::Transaction(const std::function<Status(Executor&)>& fn) {
    if (auto* outer = OpenTx(this)) return fn(*outer);  // nested: part of the outer transaction
    auto lease = Acquire();
    if (!lease) return std::unexpected(lease.error());
    TxExecutor tx(**lease, options_.slow_threshold);
    if (auto b = tx.Exec("BEGIN"); !b) return std::unexpected(b.error());
    Status result;
    struct Bind {
        // The request's own slots: other requests on this thread run while it waits.
        fiber::Locals& l = fiber::CurrentLocals();
        Bind(TxExecutor* tx, const Pool* pool) { l.db_tx = tx, l.db_tx_pool = pool; }
        ~Bind() { l.db_tx = nullptr, l.db_tx_pool = nullptr; }
    };
    try {
        Bind bind(&tx, this);
        result = fn(tx);
    } catch (...) {
        (void)tx.Exec("ROLLBACK");
        throw;
    }
    if (!result) {
        (void)tx.Exec("ROLLBACK");
        return result;
    }
    auto c = tx.Exec("COMMIT");
    if (!c) {
        (void)tx.Exec("ROLLBACK");
        return std::unexpected(c.error());
    }
    return {};
}

void ReportStatement(std::string_view sql, std::chrono::steady_clock::duration took, int64_t rows,
                     const Error* err, std::chrono::milliseconds slow_threshold) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    double ms = std::chrono::duration<double, std::milli>(took).count();
    std::string line;
    if (err) {
        line = fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}\n", stamp, err->Message(), ms, rows, sql);
    } else {
        line = fmt::format("{} SLOW SQL >= {}ms\n[{:.3f}ms] [rows:{}] {}\n", stamp, slow_threshold.count(), ms, rows,
                           sql);
    }
    logger::WriteText(line);
}

}  // namespace pos::db
