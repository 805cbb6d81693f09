#include "db/pool.hpp"

#include <libpq-fe.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "logger/logger.hpp"
#include "util/fiber.hpp"

namespace pos::db {
namespace {

constexpr size_t kMaxPreparedPerConnection = 512;
constexpr const char* kReadOnlySqlState = "25006";  // read_only_sql_transaction

bool ReadOnlyRefusal(const PGresult* res) {
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return code && std::strcmp(code, kReadOnlySqlState) == 0;
}

// What a failed statement says to whoever reads the error: the database's own words (its
// message, which may quote a value, and the SQLSTATE) go to the log only, so no answer built
// from this error can carry them.
std::string_view GenericCause(const char* code) {
    if (code && std::strcmp(code, "23505") == 0) return "duplicate record";
    if (code && std::strcmp(code, "23503") == 0) return "invalid reference";
    return "database error";
}

void LogStatementError(const char* sev, const char* msg, const char* code, const PGresult* res) {
    auto field = [&](int f) -> std::optional<std::string> {
        const char* v = PQresultErrorField(res, f);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    logger::Fields fields{{"CorrelationID", fiber::CurrentLocals().correlation_id},
                          {"SQLSTATE", code ? code : ""},
                          {"Table", field(PG_DIAG_TABLE_NAME)},
                          {"Column", field(PG_DIAG_COLUMN_NAME)},
                          {"Constraint", field(PG_DIAG_CONSTRAINT_NAME)}};
    logger::ContextLogger log(std::move(fields));
    // Integrity refusals (class 23) are often the caller's to handle (a key already taken).
    if (code && std::strncmp(code, "23", 2) == 0)
        log.Warnf("database statement failed: {}: {}", sev ? sev : "ERROR", msg);
    else
        log.Errorf(nullptr, "database statement failed: {}: {}", sev ? sev : "ERROR", msg);
}

Error ResultError(const PGresult* res, PGconn* conn) {
    const char* sev = res ? PQresultErrorField(res, PG_DIAG_SEVERITY) : nullptr;
    const char* msg = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (!msg) {
        // No answer from the server at all: the connection is gone. Its text names the server
        // and stays in the pool's own report of the outage.
        bool lost = !conn || PQstatus(conn) == CONNECTION_BAD;
        if (lost) {
            std::string text = conn ? PQerrorMessage(conn) : "unknown database error";
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            return Error(text.empty() ? "unknown database error" : text, kUnavailable);
        }
        return Error("database error");  // a statement of a pipeline another one's failure aborted
    }
    std::string_view tag;
    if (code && std::strcmp(code, "23505") == 0) tag = kUniqueViolation;
    if (code && std::strcmp(code, "23503") == 0) tag = kForeignKeyViolation;
    if (code && std::strcmp(code, "40001") == 0) tag = kSerializationFailure;
    // The server going away or refusing work (class 08, shutdown, crash, starting up, too many
    // connections), and the statement timeout: the database is not answering, whatever was asked.
    if (code && (std::strncmp(code, "08", 2) == 0 || std::strcmp(code, "57P01") == 0 ||
                 std::strcmp(code, "57P02") == 0 || std::strcmp(code, "57P03") == 0 ||
                 std::strcmp(code, "53300") == 0 || std::strcmp(code, "57014") == 0))
        tag = kUnavailable;
    // A demoted primary refusing a write: the primary has moved, which is an outage for this request.
    if (code && std::strcmp(code, kReadOnlySqlState) == 0) tag = kUnavailable;
    if (tag == kUnavailable)  // answered as an outage: the text names no value
        return Error(fmt::format("{}: {} (SQLSTATE {})", sev ? sev : "ERROR", msg, code ? code : ""), tag);
    LogStatementError(sev, msg, code, res);
    return Error(std::string(GenericCause(code)), tag);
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

bool IsUnavailable(const Error& e) { return e.Is(kUnavailable) || e.Is(kTimedOut); }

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

using Clock = std::chrono::steady_clock;

// Our connection strings carry run-time settings (TimeZone=UTC, statement_timeout) as plain
// keywords; libpq wants those in `options`, so split them out.
std::vector<std::pair<std::string, std::string>> ConnParams(const std::string& dsn) {
    static constexpr std::string_view kLibpq[] = {"host",
                                                  "hostaddr",
                                                  "port",
                                                  "dbname",
                                                  "user",
                                                  "password",
                                                  "sslmode",
                                                  "connect_timeout",
                                                  "application_name",
                                                  "sslrootcert",
                                                  "sslcert",
                                                  "sslkey",
                                                  "target_session_attrs",
                                                  "keepalives",
                                                  "keepalives_idle",
                                                  "keepalives_interval",
                                                  "keepalives_count",
                                                  "tcp_user_timeout"};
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

void Failed(std::vector<Result<Rows>>& out, size_t n, const Error& e) {
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.emplace_back(std::unexpect, e);
}

// libpq's view of bound parameters; null pointers are SQL NULLs.
std::vector<const char*> ParamValues(const Params& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.text ? p.text->c_str() : nullptr);
    return values;
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& dsn, const WaitLimit& limit) {
    // libpq ignores connect_timeout when connecting without blocking, and a host list would wait
    // on an unreachable member until TCP gives up: each host is tried here, with its own timeout.
    auto params = ConnParams(dsn);
    auto split = [](const std::string& v) {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t comma; (comma = v.find(',', from)) != std::string::npos; from = comma + 1)
            out.push_back(v.substr(from, comma - from));
        out.push_back(v.substr(from));
        return out;
    };
    std::vector<std::string> hosts, ports;
    int seconds = 0;
    for (const auto& [k, v] : params) {
        if (k == "host") hosts = split(v);
        if (k == "port") ports = split(v);
        if (k == "connect_timeout" && !ParseNumber(std::string_view(v), seconds)) seconds = 0;
    }
    if (hosts.empty()) hosts.emplace_back();

    auto attempt = [&](size_t h) -> Result<std::unique_ptr<Connection>> {
        std::vector<const char*> keys, values;
        for (const auto& [k, v] : params) {
            keys.push_back(k.c_str());
            if (k == "host" && !hosts[h].empty()) {
                values.push_back(hosts[h].c_str());
            } else if (k == "port" && ports.size() == hosts.size()) {
                values.push_back(ports[h].c_str());
            } else {
                values.push_back(v.c_str());
            }
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        WaitLimit wait = limit;
        if (seconds > 0) {
            // As libpq reads it: anything below 2 s counts as 2 s.
            auto own = Clock::now() + std::chrono::seconds(std::max(seconds, 2));
            if (own < wait.until) wait = WaitLimit{own, "timeout connecting to the database"};
        }
        // Resolving the host name blocks: never on an I/O thread. The rest of the handshake waits on
        // the socket like any statement, so the loop serves other connections meanwhile.
        PGconn* c = nullptr;
        fiber::RunBlocking([&] { c = PQconnectStartParams(keys.data(), values.data(), 0); });
        if (!c) return Fail(Error("failed to connect: out of memory", kUnavailable));
        std::unique_ptr<Connection> conn(new Connection(c));
        PostgresPollingStatusType st =
            PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
        while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
            const int fd = PQsocket(c);
            if (fd < 0) {
                st = PGRES_POLLING_FAILED;
                break;
            }
            if (!fiber::WaitFd(fd, conn->reg_,
                               st == PGRES_POLLING_READING ? fiber::kReadable : fiber::kWritable, wait.until))
                return Fail(Error(fmt::format("failed to connect to database: {}", wait.expired), kTimedOut));
            st = PQconnectPoll(c);
        }
        if (st == PGRES_POLLING_FAILED)
            return Fail(Error(fmt::format("failed to connect to database: {}", Trim(PQerrorMessage(c))),
                              kUnavailable));
        // Sends never block either: what the socket cannot take yet waits in libpq's buffer (Flush).
        if (PQsetnonblocking(c, 1) != 0)
            return Fail(Error(fmt::format("failed to connect to database: {}", Trim(PQerrorMessage(c))),
                              kUnavailable));
        return conn;
    };
    Result<std::unique_ptr<Connection>> last = attempt(0);
    for (size_t h = 1; h < hosts.size() && !last && Clock::now() < limit.until; ++h) last = attempt(h);
    return last;
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

bool Connection::Healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool Connection::Reusable() const {
    return Healthy() && !read_only_ && PQtransactionStatus(conn_) == PQTRANS_IDLE &&
           PQpipelineStatus(conn_) == PQ_PIPELINE_OFF;
}

void Connection::Abandon() {
    // No cancel request: it would take a connection of its own, maybe to a host that no longer
    // answers. The server ends the statement at its statement_timeout, or when it next touches
    // the closed socket; an open transaction is rolled back.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

Connection::Step Connection::Flush(const WaitLimit& limit) {
    for (;;) {
        const int left = PQflush(conn_);
        if (left == 0) return Step::Ok;
        if (left < 0 || PQsocket(conn_) < 0) return Step::Broken;
        // The server may be sending while it cannot take more: read while waiting to write.
        if (!fiber::WaitFd(PQsocket(conn_), reg_, fiber::kReadable | fiber::kWritable, limit.until))
            return Step::Expired;
        if (!PQconsumeInput(conn_)) return Step::Broken;
    }
}

// Waits until the next result can be read without blocking (or the connection broke).
// With read_first, what the socket already holds is read before parking: libpq reads at most its
// buffer's free space at a time, so the later results of a large batch are often there already,
// and a read is cheaper than a trip through the event loop. Right after sending, nothing is.
Connection::Step Connection::AwaitInput(const WaitLimit& limit, bool read_first) {
    if (read_first && PQisBusy(conn_) && !PQconsumeInput(conn_)) return Step::Broken;
    while (PQisBusy(conn_)) {
        const int fd = PQsocket(conn_);
        if (fd < 0) return Step::Broken;
        if (!fiber::WaitFd(fd, reg_, fiber::kReadable, limit.until)) return Step::Expired;
        if (!PQconsumeInput(conn_)) return Step::Broken;
    }
    return Step::Ok;
}

Connection::Step Connection::AwaitResult(const WaitLimit& limit, PGresult*& out) {
    out = nullptr;
    Step step = Flush(limit);
    while (step == Step::Ok) {
        step = AwaitInput(limit);
        if (step != Step::Ok) break;
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        if (out) PQclear(out);
        out = r;
        if (PQstatus(conn_) == CONNECTION_BAD) step = Step::Broken;
    }
    const bool failed =
        out && PQresultStatus(out) != PGRES_TUPLES_OK && PQresultStatus(out) != PGRES_COMMAND_OK;
    if (step == Step::Expired || (step == Step::Broken && !failed)) {
        // Nothing complete to show: a result read before the fault does not count.
        if (out) PQclear(out);
        out = nullptr;
    }
    if (step == Step::Expired) Abandon();
    return step;
}

Result<Rows> Connection::Exec(Kind kind, std::string_view sql, const Params& params, const WaitLimit& limit) {
    if (!conn_) return Fail(Error("database connection closed", kUnavailable));
    // Nothing is sent once time is up: a COMMIT sent now could happen unseen.
    if (Clock::now() >= limit.until) return std::unexpected(limit.Expired());
    auto values = ParamValues(params);
    const int n = static_cast<int>(params.size());

    // A report goes as an unnamed statement: parsed and planned with its values, one round trip.
    auto it = kind == Kind::Report ? prepared_.end() : prepared_.find(sql);
    if (kind != Kind::Report && it == prepared_.end() && prepared_.size() < kMaxPreparedPerConnection) {
        std::string key(sql);
        std::string name = fmt::format("s{}", ++statements_named_);
        PGresult* prep = nullptr;
        Step step = PQsendPrepare(conn_, name.c_str(), key.c_str(), 0, nullptr) == 1
                        ? AwaitResult(limit, prep)
                        : Step::Broken;
        if (step == Step::Expired) return std::unexpected(limit.Expired());
        if (!prep || PQresultStatus(prep) != PGRES_COMMAND_OK) {
            Error e = ResultError(prep, conn_);
            read_only_ = read_only_ || ReadOnlyRefusal(prep);
            if (prep) PQclear(prep);
            return std::unexpected(e);
        }
        PQclear(prep);
        it = prepared_.emplace(std::move(key), std::move(name)).first;
    }
    int sent = 0;
    if (it != prepared_.end()) {
        sent = PQsendQueryPrepared(conn_, it->second.c_str(), n, values.data(), nullptr, nullptr, 0);
    } else {
        sent = PQsendQueryParams(conn_, std::string(sql).c_str(), n, nullptr, values.data(), nullptr, nullptr,
                                 0);
    }
    PGresult* res = nullptr;
    Step step = sent == 1 ? AwaitResult(limit, res) : Step::Broken;
    if (step == Step::Expired) return std::unexpected(limit.Expired());
    auto st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        Error e = ResultError(res, conn_);
        read_only_ = read_only_ || ReadOnlyRefusal(res);
        if (res) PQclear(res);
        return std::unexpected(e);
    }
    return Rows(res);
}

Connection::Outcome Connection::ExecPipeline(const std::vector<Statement>& statements, const WaitLimit& limit,
                                             std::vector<Result<Rows>>& out) {
    out.clear();
    if (!conn_ || PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) return Outcome::Unsupported;
    if (Clock::now() >= limit.until) {
        Failed(out, statements.size(), limit.Expired());
        return Outcome::Expired;
    }
    if (PQenterPipelineMode(conn_) != 1) return Outcome::Unsupported;
    struct Pending {
        bool prepare = false;  // a Parse sent ahead of its statement
        std::string name;
        const Statement* stmt = nullptr;
    };
    std::vector<Pending> pending;
    bool sent = true;
    size_t planned = prepared_.size();
    for (const Statement& st : statements) {
        auto values = ParamValues(st.params);
        const int n = static_cast<int>(st.params.size());
        auto it = st.kind == Kind::Report ? prepared_.end() : prepared_.find(std::string_view(st.sql));
        std::string name;
        if (it != prepared_.end()) {
            name = it->second;
        } else if (st.kind != Kind::Report && planned < kMaxPreparedPerConnection) {
            ++planned;
            name = fmt::format("s{}", ++statements_named_);
            sent = sent && PQsendPrepare(conn_, name.c_str(), st.sql.c_str(), 0, nullptr) == 1;
            pending.push_back({true, name, &st});
        }
        if (!name.empty()) {
            sent =
                sent && PQsendQueryPrepared(conn_, name.c_str(), n, values.data(), nullptr, nullptr, 0) == 1;
        } else {
            sent = sent && PQsendQueryParams(conn_, st.sql.c_str(), n, nullptr, values.data(), nullptr,
                                             nullptr, 0) == 1;
        }
        pending.push_back({false, {}, &st});
    }
    sent = sent && PQpipelineSync(conn_) == 1;
    Step step = sent ? Flush(limit) : Step::Broken;

    // Each item answers with one result and a null; the sync closes the batch.
    bool first = true;
    auto next = [&]() -> PGresult* {
        if (step != Step::Ok) return nullptr;
        step = AwaitInput(limit, !first);
        first = false;
        return step == Step::Ok ? PQgetResult(conn_) : nullptr;
    };
    out.reserve(statements.size());
    for (const auto& item : pending) {
        PGresult* res = next();
        if (res) {
            while (PGresult* extra = next()) PQclear(extra);  // to the item's terminating null
        } else if (step == Step::Ok) {
            step = Step::Broken;  // a null where a result belongs: out of step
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
            read_only_ = read_only_ || ReadOnlyRefusal(res);
            if (res) PQclear(res);
        }
    }
    if (step == Step::Ok) {
        PGresult* sync = next();
        if (step == Step::Ok && (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC)) step = Step::Broken;
        if (sync) PQclear(sync);
    }
    if (step == Step::Ok && PQexitPipelineMode(conn_) != 1) step = Step::Broken;
    if (step == Step::Ok) return Outcome::Answered;

    // Out of step with the server, or out of time: this connection is not reused.
    Abandon();
    if (step == Step::Expired) {
        Failed(out, statements.size(), limit.Expired());
        return Outcome::Expired;
    }
    for (auto& r : out)
        if (r) r = std::unexpected(Error("pipeline failed", kUnavailable));
    while (out.size() < statements.size())
        out.emplace_back(std::unexpected(Error("pipeline failed", kUnavailable)));
    return Outcome::Broken;
}

std::vector<Result<Rows>> Executor::ExecAll(const std::vector<Statement>& statements) {
    std::vector<Result<Rows>> out;
    out.reserve(statements.size());
    for (const auto& st : statements) out.push_back(Run(st.kind, st.sql, st.params));
    return out;
}

// ---- Reachability

Reachability::Admission Reachability::Admit() {
    std::lock_guard lock(mu_);
    auto now = Clock::now();
    if (!down_) {
        ++totals_.attempts;
        return Admission::Go;
    }
    if (probing_ || now < next_attempt_) {
        ++totals_.refused;
        ++refused_since_report_;
        ReportLocked(now);
        return Admission::Refused;
    }
    probing_ = true;
    ++totals_.attempts;
    return Admission::Probe;
}

bool Reachability::Connected(Admission admitted) {
    std::lock_guard lock(mu_);
    if (admitted == Admission::Probe) probing_ = false;
    if (!down_) return false;
    down_ = false;
    auto now = Clock::now();
    logger::NonContext().Info(fmt::format(
        "database reachable again after {:.1f} s: {} failed connection attempts and {} refused requests "
        "since the last report",
        std::chrono::duration<double>(now - down_since_).count(), failed_since_report_,
        refused_since_report_));
    failed_since_report_ = refused_since_report_ = 0;
    return true;
}

void Reachability::Failed(Admission admitted, const Error& error) {
    std::lock_guard lock(mu_);
    auto now = Clock::now();
    last_error_ = error.Message();
    if (!down_) {
        down_ = true;
        down_since_ = last_report_ = now;
        backoff_ = options_.first_backoff;
        failed_since_report_ = refused_since_report_ = 0;
        // The driver's words (host, port, reason) are for the log only.
        logger::NonContext().Error(fmt::format("database unavailable: {}", last_error_));
    } else if (admitted == Admission::Probe) {
        backoff_ = std::min(backoff_ * 2, options_.max_backoff);
        ++failed_since_report_;
    } else {
        ++failed_since_report_;  // begun before the outage was known
    }
    if (admitted == Admission::Probe) probing_ = false;
    // Waits of between half and all of the backoff, so that servers sharing a database spread out.
    jitter_state_ ^= jitter_state_ << 13, jitter_state_ ^= jitter_state_ >> 7,
        jitter_state_ ^= jitter_state_ << 17;
    auto half = backoff_ / 2;
    auto spread = std::chrono::milliseconds(half.count() > 0 ? jitter_state_ % (half.count() + 1) : 0);
    next_attempt_ = now + backoff_ - half + spread;
    ReportLocked(now);
}

void Reachability::ReportLocked(Clock::time_point now) {
    if (!down_ || now - last_report_ < options_.report_every) return;
    logger::NonContext().Error(fmt::format(
        "database still unavailable after {:.0f} s: {} failed connection attempts and {} refused requests in "
        "the last {:.0f} s; last error: {}",
        std::chrono::duration<double>(now - down_since_).count(), failed_since_report_, refused_since_report_,
        std::chrono::duration<double>(now - last_report_).count(), last_error_));
    last_report_ = now;
    failed_since_report_ = refused_since_report_ = 0;
}

void Reachability::Abandoned(Admission admitted) {
    std::lock_guard lock(mu_);
    if (admitted == Admission::Probe) probing_ = false;
}

bool Reachability::Down() const {
    std::lock_guard lock(mu_);
    return down_;
}

Reachability::Counts Reachability::Totals() const {
    std::lock_guard lock(mu_);
    return totals_;
}

// ---- Pool

namespace {

constexpr long kAffinityScan = 16;

WaitLimit RequestLimit() { return WaitLimit{fiber::CurrentLocals().deadline, "context deadline exceeded"}; }

// What the request is answered with when the database was not there for it (see fiber::Locals).
void Note(const Error& e) {
    if (IsUnavailable(e)) fiber::CurrentLocals().db_unavailable = true;
}
template <class R>
R Noted(R r) {
    if (!r) Note(r.error());
    return r;
}

// The request's limit, or a limit of the pool's own when that comes first.
WaitLimit Sooner(std::chrono::milliseconds own, std::string_view expired) {
    WaitLimit limit = RequestLimit();
    if (own.count() > 0) {
        auto until = Clock::now() + own;
        if (until < limit.until) limit = WaitLimit{until, expired};
    }
    return limit;
}

WaitLimit ReplyLimit(std::chrono::milliseconds reply_timeout) {
    return Sooner(reply_timeout, "timeout waiting for the database to answer");
}

// Refused before it is sent: the server's refusal (25006) would read as a demoted primary.
Error WriteInReadOnly() { return Error("a write inside a read-only transaction"); }

Error Draining() { return Error("no database connection to wait for: the server is shutting down"); }

Result<Rows> Timed(Connection& c, Kind kind, std::string_view sql, const Params& params,
                   const WaitLimit& limit, std::chrono::milliseconds slow, metrics::Histogram& latency) {
    auto start = Clock::now();
    auto r = c.Exec(kind, sql, params, limit);
    auto took = Clock::now() - start;
    latency.Observe(took);
    if (!r) {
        ReportStatement(sql, took, 0, &r.error(), slow);
    } else if (took >= slow) {
        ReportStatement(sql, took, r->Size() ? r->Size() : r->Affected(), nullptr, slow);
    }
    return r;
}

// A pipeline is timed as a whole: when it was slow, each answered statement is reported with it.
// Failures are reported only when the batch is not run again one by one, which reports them.
void ReportBatch(const std::vector<Statement>& statements, const std::vector<Result<Rows>>& out,
                 Clock::duration took, std::chrono::milliseconds slow, bool failures) {
    for (size_t i = 0; i < out.size() && i < statements.size(); ++i) {
        if (!out[i]) {
            if (failures) ReportStatement(statements[i].sql, took, 0, &out[i].error(), slow);
        } else if (took >= slow) {
            ReportStatement(statements[i].sql, took, out[i]->Size(), nullptr, slow);
        }
    }
}

class TxExecutor final : public Executor {
public:
    TxExecutor(Connection& c, const PoolOptions& options, PoolTimings& timings, bool read_only)
        : c_(c),
          reply_timeout_(options.reply_timeout),
          slow_(options.slow_threshold),
          timings_(timings),
          read_only_(read_only) {}
    // Never retried: the transaction lives and dies with its connection. BEGIN is not sent on its
    // own: it goes in one round trip with the transaction's first statement or batch.
    Result<Rows> Run(Kind kind, std::string_view sql, const Params& params) override {
        if (!begun_ && pipelines_ && fiber::InFiber())
            return std::move(ExecAll({{std::string(sql), params, kind}}).front());
        if (auto b = Begin(); !b) return std::unexpected(b.error());
        return Timed(c_, kind, sql, params, ReplyLimit(reply_timeout_), slow_, timings_.statement);
    }
    // One pipeline. Inside a transaction a batch means what its statements would one by one: a
    // failure aborts the transaction either way, so nothing is sent again.
    std::vector<Result<Rows>> ExecAll(const std::vector<Statement>& statements) override {
        const bool begin = !begun_;
        if (statements.size() + (begin ? 1 : 0) < 2 || !pipelines_ || !fiber::InFiber())
            return Executor::ExecAll(statements);
        std::vector<Statement> with_begin;
        if (begin) {
            with_begin.reserve(statements.size() + 1);
            with_begin.push_back({std::string(BeginSql()), {}, Kind::Write});
            with_begin.insert(with_begin.end(), statements.begin(), statements.end());
        }
        const auto& batch = begin ? with_begin : statements;
        std::vector<Result<Rows>> out;
        const auto start = Clock::now();
        if (c_.ExecPipeline(batch, ReplyLimit(reply_timeout_), out) == Connection::Outcome::Unsupported) {
            pipelines_ = false;
            return Executor::ExecAll(statements);
        }
        const auto took = Clock::now() - start;
        timings_.pipeline.Observe(took);
        ReportBatch(batch, out, took, slow_, true);
        if (begin) {
            if (out.front())
                begun_ = true;
            else
                begin_error_ = out.front().error();
            out.erase(out.begin());
        }
        return out;
    }
    // Whether BEGIN has gone out: a transaction that ran no statement has nothing to end.
    bool Begun() const { return begun_; }
    void AtCommit(Statement statement, Pool::FailureWording on_failure) {
        at_commit_.push_back(std::move(statement));
        at_commit_wording_.push_back(std::move(on_failure));
    }
    // The writes kept for the commit, then COMMIT, in one round trip.
    Status Commit() {
        if (!begun_ && at_commit_.empty()) return {};  // no statement ran
        std::vector<Statement> batch = std::move(at_commit_);
        auto wording = std::move(at_commit_wording_);
        at_commit_.clear(), at_commit_wording_.clear();
        batch.push_back({"COMMIT", {}, Kind::Write});
        auto out = ExecAll(batch);
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i]) continue;
            // The first failure is the cause; those after it were not run.
            if (i < wording.size() && wording[i]) return std::unexpected(wording[i](out[i].error()));
            return std::unexpected(out[i].error());
        }
        return {};
    }
    bool ReadOnly() const { return read_only_; }
    // Set when BEGIN failed: whatever ran after it did not run in the transaction.
    const std::optional<Error>& BeginError() const { return begin_error_; }
    bool Healthy() const { return c_.Healthy(); }

private:
    std::string_view BeginSql() const {
        return read_only_ ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN";
    }
    Status Begin() {
        if (begun_) return {};
        auto b =
            Timed(c_, Kind::Write, BeginSql(), {}, ReplyLimit(reply_timeout_), slow_, timings_.statement);
        if (!b) {
            begin_error_ = b.error();
            return std::unexpected(b.error());
        }
        begun_ = true;
        return {};
    }

    Connection& c_;
    std::chrono::milliseconds reply_timeout_;
    std::chrono::milliseconds slow_;
    PoolTimings& timings_;
    bool read_only_;
    bool begun_ = false;
    bool pipelines_ = true;  // false once the connection refused one
    std::optional<Error> begin_error_;
    std::vector<Statement> at_commit_;
    std::vector<Pool::FailureWording> at_commit_wording_;
};

// The transaction open for this request (its fiber, or its thread outside fibers), if any:
// statements issued through the pool while it is open join it, so repositories need not be
// told about transactions.
TxExecutor* OpenTx(const Pool* pool) {
    auto& l = fiber::CurrentLocals();
    return l.db_tx_pool == pool ? static_cast<TxExecutor*>(l.db_tx) : nullptr;
}

}  // namespace

Pool::Pool(std::string dsn, PoolOptions options) : dsn_(std::move(dsn)), options_(options) {
    // Started with every signal blocked: the stop signals are for the thread that waits for them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    reaper_ = std::thread([this] { ReapLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

Pool::~Pool() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    reap_cv_.notify_all();
    reaper_.join();
}

void Pool::SetOptions(PoolOptions options) {
    std::lock_guard lock(mu_);
    if (options.max_open > 0 && options.max_idle > options.max_open) options.max_idle = options.max_open;
    options_ = options;
    while (static_cast<int>(idle_.size()) > std::max(options_.max_idle, 0)) {
        idle_.pop_front();
        --open_;
        ++stats_.closed_shrunk;
    }
    cv_.notify_all();
    reap_cv_.notify_all();  // the period follows the options
}

int Pool::OpenCount() const {
    std::lock_guard lock(mu_);
    return open_;
}

void Pool::SetDraining(bool draining) {
    std::unique_lock lock(mu_);
    draining_ = draining;
    std::vector<fiber::Fiber*> refused;
    if (draining) {
        for (FiberWaiter* w : fiber_waiters_) {
            w->refused = true;
            refused.push_back(w->fiber);
        }
        fiber_waiters_.clear();
    }
    lock.unlock();
    for (fiber::Fiber* f : refused) fiber::Wake(f);
    cv_.notify_all();
}

Result<Lease> Pool::Acquire() {
    // Observed once, when the wait is over (0 without one): before a connection is opened, or
    // on leaving with a lease or an error.
    struct WaitTimer {
        metrics::Histogram& h;
        std::optional<Clock::time_point> since;
        bool done = false;
        void Stop() {
            if (!done) h.Observe(since ? Clock::now() - *since : Clock::duration{});
            done = true;
        }
        ~WaitTimer() { Stop(); }
    } wait_timer{timings_.acquire_wait, std::nullopt};
    std::unique_lock lock(mu_);
    const WaitLimit limit = Sooner(options_.acquire_timeout, "timeout waiting for a database connection");
    bool waited = false;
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
            bool expired = ExpiredLocked(*conn, Clock::now());
            if (expired || !conn->Healthy()) {
                --open_;
                ++(expired ? stats_.closed_lifetime : stats_.closed_broken);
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
            wait_timer.Stop();
            return OpenLeased();
        }
        if (draining_) return std::unexpected(Draining());
        if (!waited) {
            waited = true;
            ++stats_.waits;
            wait_timer.since = Clock::now();
        }
        if (Clock::now() >= limit.until) {
            ++stats_.wait_timeouts;
            return std::unexpected(limit.Expired());
        }
        if (fiber::InFiber()) {
            // A blocked I/O thread would stall every request on it, including those holding
            // the connections we wait for: park instead and let Release hand one over.
            FiberWaiter w{fiber::Current(), nullptr};
            fiber_waiters_.push_back(&w);
            lock.unlock();
            if (!fiber::ParkUntil(limit.until)) {
                lock.lock();
                if (auto it = std::find(fiber_waiters_.begin(), fiber_waiters_.end(), &w);
                    it != fiber_waiters_.end()) {
                    fiber_waiters_.erase(it);
                    ++stats_.wait_timeouts;
                    return std::unexpected(limit.Expired());
                }
                lock.unlock();
                fiber::Park();  // handed over or refused just now: that wake is on its way
            }
            if (w.refused) return std::unexpected(Draining());
            if (w.conn) return Lease(this, std::move(w.conn));
            wait_timer.Stop();
            return OpenLeased();  // granted a free slot (open_ already counts it)
        }
        ++thread_waiters_;
        if (limit.until == fiber::kForever) {
            cv_.wait(lock);
        } else {
            cv_.wait_until(lock, limit.until);
        }
        --thread_waiters_;
    }
}

Result<Lease> Pool::OpenLeased() {
    auto admitted = reachability_.Admit();
    Result<std::unique_ptr<Connection>> conn =
        admitted == Reachability::Admission::Refused
            ? Result<std::unique_ptr<Connection>>(std::unexpect, Error("database unavailable", kUnavailable))
            : Connection::Open(dsn_, RequestLimit());
    if (!conn) {
        if (admitted != Reachability::Admission::Refused && Clock::now() >= RequestLimit().until) {
            // The request ran out of time, not the database: a host list with a dead member
            // takes its connect timeout, longer than a readiness check's second.
            reachability_.Abandoned(admitted);
        } else if (admitted != Reachability::Admission::Refused) {
            bool was_down = reachability_.Down();
            reachability_.Failed(admitted, conn.error());
            if (!was_down) DropIdle();  // connections of before the outage are dead too
        }
        std::unique_lock lock(mu_);
        --open_;
        // Only what reached the network counts as an attempt.
        if (admitted == Reachability::Admission::Refused) {
            ++stats_.open_refused;
        } else {
            ++stats_.open_failed;
        }
        HandOffLocked(nullptr, lock);
        return std::unexpected(conn.error());
    }
    if (reachability_.Connected(admitted)) DropIdle();  // back: what was idle predates the outage
    {
        std::lock_guard lock(mu_);
        ++stats_.opened;
    }
    return Lease(this, std::move(*conn));
}

void Pool::DropIdle() {
    std::deque<std::unique_ptr<Connection>> dropped;
    std::unique_lock lock(mu_);
    dropped.swap(idle_);
    open_ -= static_cast<int>(dropped.size());
    // Each freed slot may be what a parked caller waits for.
    for (size_t i = 0; i < dropped.size(); ++i) {
        HandOffLocked(nullptr, lock);
        lock.lock();
    }
    lock.unlock();
    dropped.clear();  // closed outside the lock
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
    if (conn) {
        conn->idle_since = Clock::now();
        idle_.push_back(std::move(conn));
    }
    lock.unlock();
    cv_.notify_one();
}

void Pool::Release(std::unique_ptr<Connection> conn) {
    std::unique_lock lock(mu_);
    const bool reusable = conn && conn->Reusable();
    const bool expired = reusable && ExpiredLocked(*conn, Clock::now());
    // With an idle timeout, a connection above max_idle stays for the reaper to judge.
    const bool room = options_.idle_timeout.count() > 0 ||
                      static_cast<int>(idle_.size()) < options_.max_idle || !fiber_waiters_.empty();
    std::unique_ptr<Connection> dropped;
    if (!reusable || expired || !room) {
        --open_;
        ++(!reusable ? stats_.closed_broken : expired ? stats_.closed_lifetime : stats_.closed_idle);
        dropped = std::move(conn);
    }
    HandOffLocked(std::move(conn), lock);
    // A server that refused a write as read-only was demoted: the idle connections to it go too,
    // and new ones look for the read-write host (target_session_attrs).
    const bool demoted = dropped && dropped->ReadOnlyRefused();
    dropped.reset();  // closed outside the lock
    if (demoted) DropIdle();
}

PoolStats Pool::Stats() const {
    std::lock_guard lock(mu_);
    PoolStats s = stats_;
    s.open = open_;
    s.idle = static_cast<int>(idle_.size());
    s.waiting = static_cast<int>(fiber_waiters_.size()) + thread_waiters_;
    return s;
}

// ---- Idle and lifetime upkeep

bool Pool::ExpiredLocked(const Connection& conn, Clock::time_point now) const {
    if (options_.max_lifetime.count() <= 0) return false;
    // The connection's share of the stagger, fixed by its opening instant (a hash, so that
    // connections opened in one burst still spread over the whole tenth).
    const auto stamp = static_cast<uint64_t>(conn.Created().time_since_epoch().count());
    const double share = static_cast<double>((stamp * 0x9E3779B97F4A7C15ull) >> 54) / 1024.0;
    const auto lifetime = std::chrono::duration_cast<Clock::duration>(options_.max_lifetime);
    return now - conn.Created() >
           lifetime - std::chrono::duration_cast<Clock::duration>(lifetime * (share / 10));
}

std::chrono::milliseconds Pool::ReapPeriodLocked() const {
    using std::chrono::milliseconds;
    // Often enough that a surplus connection goes within a quarter of the timeout after it.
    milliseconds period = options_.idle_timeout.count() > 0 ? options_.idle_timeout / 4 : milliseconds(1000);
    return std::clamp(period, milliseconds(50), milliseconds(1000));
}

// The connections to close now: the longest idle above max_idle once they have been idle for
// idle_timeout, and any past its lifetime. Nothing is taken while someone waits for a connection.
std::vector<std::unique_ptr<Connection>> Pool::TakeReapableLocked(Clock::time_point now) {
    std::vector<std::unique_ptr<Connection>> out;
    if (!fiber_waiters_.empty() || thread_waiters_ > 0) return out;
    for (auto it = idle_.begin(); it != idle_.end();) {
        if (ExpiredLocked(**it, now)) {
            out.push_back(std::move(*it));
            it = idle_.erase(it);
            --open_;
            ++stats_.closed_lifetime;
        } else {
            ++it;
        }
    }
    if (options_.idle_timeout.count() <= 0) return out;
    const int keep = std::max(options_.max_idle, 0);
    while (static_cast<int>(idle_.size()) > keep) {
        auto oldest = std::min_element(idle_.begin(), idle_.end(), [](const auto& a, const auto& b) {
            return a->idle_since < b->idle_since;
        });
        if (now - (*oldest)->idle_since < options_.idle_timeout) break;
        out.push_back(std::move(*oldest));
        idle_.erase(oldest);
        --open_;
        ++stats_.closed_idle;
    }
    return out;
}

void Pool::ReapLoop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        reap_cv_.wait_for(lock, ReapPeriodLocked());
        if (stopping_) break;
        if (reachability_.Down() && !draining_) {
            // Recovery must not wait for a request with time enough to connect: the load
            // balancer sends none to an instance whose readiness check fails.
            lock.unlock();
            ProbeOnce();
            lock.lock();
            continue;
        }
        auto closing = TakeReapableLocked(Clock::now());
        if (closing.empty()) continue;
        // Freed slots may let a blocked caller open one of its own.
        lock.unlock();
        closing.clear();  // closed outside the lock
        cv_.notify_all();
        lock.lock();
    }
}

void Pool::ProbeOnce() {
    {
        std::lock_guard lock(mu_);
        if (options_.max_open > 0 && open_ >= options_.max_open) return;
        ++open_;
    }
    auto admitted = reachability_.Admit();
    Result<std::unique_ptr<Connection>> conn(std::unexpect, Error("not admitted"));
    if (admitted == Reachability::Admission::Probe) {
        // Off any request: only the connection's own timeouts bound it.
        conn = Connection::Open(dsn_, WaitLimit{});
        if (conn) {
            reachability_.Connected(admitted);
            DropIdle();  // what was idle predates the outage
        } else {
            reachability_.Failed(admitted, conn.error());
        }
    }
    std::unique_lock lock(mu_);
    if (!conn) {
        --open_;
        if (admitted == Reachability::Admission::Probe) ++stats_.open_failed;
        HandOffLocked(nullptr, lock);
        return;
    }
    ++stats_.opened;
    lock.unlock();
    Release(std::move(*conn));  // to a waiting request, or idle for the next one
}

Lease::~Lease() {
    if (pool_ && conn_) pool_->Release(std::move(conn_));
}

Status Pool::Ping() {
    auto lease = Acquire();
    if (!lease) return std::unexpected(lease.error());
    auto r = (*lease)->Exec(Kind::Read, "SELECT 1", {}, ReplyLimit(options_.reply_timeout));
    if (!r) return std::unexpected(r.error());
    return {};
}

bool Pool::InTransaction() const { return OpenTx(this) != nullptr; }

Status Pool::AtCommit(Statement statement, FailureWording on_failure) {
    if (auto* tx = OpenTx(this)) {
        if (tx->ReadOnly()) return std::unexpected(WriteInReadOnly());
        tx->AtCommit(std::move(statement), std::move(on_failure));
        return {};
    }
    auto r = Run(statement.kind, statement.sql, statement.params);
    if (!r) return std::unexpected(on_failure ? on_failure(r.error()) : r.error());
    return {};
}

Result<Rows> Pool::Run(Kind kind, std::string_view sql, const Params& params) {
    return Noted(RunOnce(kind, sql, params));
}

Result<Rows> Pool::RunOnce(Kind kind, std::string_view sql, const Params& params) {
    if (auto* tx = OpenTx(this)) {
        if (tx->ReadOnly() && !IsRead(kind)) return std::unexpected(WriteInReadOnly());
        return tx->Run(kind, sql, params);
    }
    bool retry = false;
    Result<Rows> r;
    {
        auto lease = Acquire();
        if (!lease) return std::unexpected(lease.error());
        r = Timed(**lease, kind, sql, params, ReplyLimit(options_.reply_timeout), options_.slow_threshold,
                  timings_.statement);
        // An idle connection the server dropped (restart, timeout) fails on first use. A read is
        // safe to send again on a fresh connection; a write might have happened, so it is not.
        retry = !r && IsRead(kind) && !r.error().Is(kTimedOut) && !(*lease)->Healthy();
    }  // the broken connection is discarded here, before a new one is taken
    if (retry) {
        auto fresh = Acquire();
        if (!fresh) return std::unexpected(fresh.error());
        return Timed(**fresh, kind, sql, params, ReplyLimit(options_.reply_timeout), options_.slow_threshold,
                     timings_.statement);
    }
    return r;
}

std::vector<Result<Rows>> Pool::ExecAll(const std::vector<Statement>& statements) {
    auto out = ExecAllOnce(statements);
    for (const auto& r : out)
        if (!r) Note(r.error());
    return out;
}

std::vector<Result<Rows>> Pool::ExecAllOnce(const std::vector<Statement>& statements) {
    // Inside a transaction the statements belong to it (and to its connection's pipeline);
    // outside fibers nothing waits in parallel anyway.
    if (auto* tx = OpenTx(this)) {
        if (tx->ReadOnly() && !std::all_of(statements.begin(), statements.end(),
                                           [](const Statement& st) { return IsRead(st.kind); })) {
            std::vector<Result<Rows>> out;
            Failed(out, statements.size(), WriteInReadOnly());
            return out;
        }
        return tx->ExecAll(statements);
    }
    if (statements.size() < 2 || !fiber::InFiber()) return Executor::ExecAll(statements);
    std::vector<Result<Rows>> out;
    auto outcome = Connection::Outcome::Unsupported;
    auto start = Clock::now();
    {
        auto lease = Acquire();
        if (!lease) {
            Failed(out, statements.size(), lease.error());
            return out;
        }
        start = Clock::now();
        outcome = (*lease)->ExecPipeline(statements, ReplyLimit(options_.reply_timeout), out);
    }
    const bool failed = std::any_of(out.begin(), out.end(), [](const Result<Rows>& r) { return !r; });
    const bool reads = std::all_of(statements.begin(), statements.end(),
                                   [](const Statement& st) { return IsRead(st.kind); });
    // Run again one by one: after a failure in an answered batch, which aborts the statements
    // after it and undoes those before it (one implicit transaction up to the sync), so that what
    // is reported and returned is exactly what separate statements give; and after a lost
    // connection, unless a write among them may have committed before it went.
    const bool again = outcome == Connection::Outcome::Unsupported ||
                       (outcome == Connection::Outcome::Answered && failed) ||
                       (outcome == Connection::Outcome::Broken && reads);
    const auto took = Clock::now() - start;
    timings_.pipeline.Observe(took);
    ReportBatch(statements, out, took, options_.slow_threshold, !again);
    if (again) return Executor::ExecAll(statements);
    return out;
}

Status Pool::Transaction(const std::function<Status()>& fn) { return Noted(TransactionOnce(false, fn)); }

Status Pool::ReadTransaction(const std::function<Status()>& fn) {
    bool& noted = fiber::CurrentLocals().db_unavailable;
    const bool before = noted;
    bool dropped = false;
    auto r = TransactionOnce(true, fn, &dropped);
    // As a lone read is: run once more on a fresh connection when the first one turned out to
    // have been dropped (nothing it did can have stayed).
    if (!r && dropped) {
        noted = before;
        r = TransactionOnce(true, fn);
    }
    return Noted(std::move(r));
}

Status Pool::TransactionOnce(bool read_only, const std::function<Status()>& fn, bool* dropped) {
    if (auto* outer = OpenTx(this)) {  // nested: part of the outer transaction
        if (outer->ReadOnly() && !read_only) return std::unexpected(WriteInReadOnly());
        return fn();
    }
    auto lease = Acquire();
    if (!lease) return std::unexpected(lease.error());
    TxExecutor tx(**lease, options_, timings_, read_only);
    // A connection lost or abandoned (out of time) has rolled back already; one that is not
    // fit for reuse afterwards is closed on release, which rolls back too.
    auto rollback = [&] {
        if (tx.Begun() && tx.Healthy()) (void)tx.ExecWrite("ROLLBACK");
    };
    Status result;
    struct Bind {
        // The request's own slots: other requests on this thread run while it waits.
        fiber::Locals& l = fiber::CurrentLocals();
        Bind(TxExecutor* tx, const Pool* pool) { l.db_tx = tx, l.db_tx_pool = pool; }
        ~Bind() { l.db_tx = nullptr, l.db_tx_pool = nullptr; }
    };
    try {
        Bind bind(&tx, this);
        result = fn();
    } catch (...) {
        rollback();
        throw;
    }
    if (!result) {
        if (dropped) *dropped = !tx.Healthy() && !result.error().Is(kTimedOut);
        rollback();
        return result;
    }
    if (tx.BeginError()) return std::unexpected(*tx.BeginError());
    auto c = tx.Commit();
    if (!c) {
        rollback();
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
        line = fmt::format("{} SLOW SQL >= {}ms\n[{:.3f}ms] [rows:{}] {}\n", stamp, slow_threshold.count(),
                           ms, rows, sql);
    }
    logger::WriteText(line);
}

}  // namespace pos::db
