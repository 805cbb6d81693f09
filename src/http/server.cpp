#include "http/server.hpp"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/intrusive/list.hpp>
#include <boost/url/grammar/string_token.hpp>
#include <boost/url/parse.hpp>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "logger/logger.hpp"
#include "util/fiber.hpp"

namespace pos::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
// Concrete executor: each connection lives on one io_context, and skipping any_io_executor's
// type erasure trims the per-operation cost.
using Executor = asio::io_context::executor_type;
using Socket = tcp::socket::rebind_executor<Executor>::other;
using Stream = beast::basic_stream<tcp, Executor, beast::unlimited_rate_policy>;
using boost::system::error_code;

constexpr size_t kReadChunk = 8192;
// After an error response the client may still be sending; drain its bytes briefly so close()
// does not turn into a RST that destroys the response before the client reads it.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::chrono::seconds kFiberDrainTime{30};

class Core;
struct IoUnit;

void SplitTarget(Request& req);

// Feeds Beast's parser callbacks straight into our Request, reusing its buffers across requests.
class RequestParser final : public bhttp::basic_parser<true> {
public:
    RequestParser(Request& req, const ServerOptions& options) : req_(req), options_(options) {
        // Checked here rather than by Beast, since a route may allow more.
        body_limit(boost::none);
    }

    bool expect_continue() const { return expect_continue_; }
    bool is_head() const { return is_head_; }
    int version() const { return version_; }

private:
    void on_request_impl(bhttp::verb method, beast::string_view method_str, beast::string_view target,
                         int version, error_code&) override {
        req_.method.assign(method_str);
        req_.target.assign(target);
        version_ = version;
        is_head_ = method == bhttp::verb::head;
    }
    void on_response_impl(int, beast::string_view, int, error_code&) override {}
    void on_field_impl(bhttp::field name, beast::string_view name_string, beast::string_view value,
                       error_code&) override {
        if (count_ < req_.headers.size()) {
            req_.headers[count_].first.assign(name_string);
            req_.headers[count_].second.assign(value);
        } else {
            req_.headers.emplace_back(std::string(name_string), std::string(value));
        }
        ++count_;
        if (name == bhttp::field::expect && IEquals(value, "100-continue")) expect_continue_ = true;
    }
    void on_header_impl(error_code&) override { req_.headers.resize(count_); }
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override {
        // Body allowance: the server's, or the route's where it declares more. Checked here
        // rather than by Beast, which knows no routes.
        limit_ = options_.body_limit;
        if (options_.route_body_limit && (!length || *length > limit_)) {
            SplitTarget(req_);
            limit_ = std::max(limit_, options_.route_body_limit(req_.method, req_.path));
        }
        if (length && *length > limit_) {
            ec = bhttp::error::body_limit;
            return;
        }
        if (length) req_.body.reserve(static_cast<size_t>(*length));
    }
    size_t on_body_impl(beast::string_view body, error_code& ec) override { return Append(body, ec); }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code& ec) override {
        return Append(body, ec);
    }
    size_t Append(beast::string_view body, error_code& ec) {
        if (body.size() > limit_ - std::min(limit_, req_.body.size())) {
            ec = bhttp::error::body_limit;
            return 0;
        }
        req_.body.append(body);
        return body.size();
    }
    void on_finish_impl(error_code&) override {}

    Request& req_;
    const ServerOptions& options_;
    size_t limit_ = 0;
    size_t count_ = 0;
    int version_ = 11;
    bool expect_continue_ = false;
    bool is_head_ = false;
};

void SplitTarget(Request& req) {
    std::string_view target = req.target;
    auto q = target.find('?');
    if (q == std::string_view::npos) {
        req.raw_query.clear();
    } else {
        req.raw_query.assign(target.substr(q + 1));
    }
    auto parsed = boost::urls::parse_origin_form(target);
    if (!parsed && !target.empty() && target.front() != '/') parsed = boost::urls::parse_uri(target);
    if (parsed) {
        parsed->path(boost::urls::string_token::assign_to(req.path));
    } else {
        req.path.assign(target.substr(0, q));
    }
}

bool ValidHeaderName(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c <= ' ' || c == ':' || c >= 0x7f) return false;
    return true;
}

bool ValidHeaderValue(std::string_view s) {
    for (char c : s)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// HTTP-date of the current second, cached per thread: formatting it per response is measurable.
std::string_view HttpDate() {
    thread_local std::time_t cached = 0;
    thread_local char buf[32];
    thread_local size_t len = 0;
    std::time_t now = std::time(nullptr);
    if (now != cached) {
        static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::tm tm{};
        gmtime_r(&now, &tm);
        int n = std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                              tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                              tm.tm_sec);
        len = n > 0 ? static_cast<size_t>(n) : 0;
        cached = now;
    }
    return {buf, len};
}

// Whether a comma-separated header value lists token (case-insensitive).
bool HasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        auto comma = list.find(',');
        auto item = list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (IEquals(item, token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

void AppendNumber(std::string& out, uint64_t v) {
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    out.append(tmp, r.ptr);
}

// CPUs this process may run on; hardware_concurrency() ignores affinity masks (taskset, cpusets).
unsigned UsableCpus() {
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        unsigned allowed = static_cast<unsigned>(CPU_COUNT(&set));
        if (allowed > 0 && (n == 0 || allowed < n)) n = allowed;
    }
    return std::max(1u, n);
}

class Session : public std::enable_shared_from_this<Session>, public boost::intrusive::list_base_hook<> {
public:
    Session(Core& core, IoUnit& unit, Socket socket);
    ~Session();

    void Start();
    void Close();
    bool IsIdle() const { return phase_ == Phase::Idle; }
    // Runs the handler: in a fiber on the I/O thread, or directly for inline routes.
    void RunDispatch();
    void Respond();

private:
    enum class Phase { Idle, Reading, Busy, Writing, Lingering, Closed };

    void BeginRequest();
    void DoRead();
    void OnRead(error_code ec, size_t n);
    void Parse();
    void ReadMore();
    void OnRequest();
    void Fail(int status);
    void OnWritten();
    void Linger();
    void DoLinger();

    Core& core_;
    IoUnit& unit_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    Request req_;
    Response res_;
    std::string head_;
    std::string_view body_out_;
    Phase phase_ = Phase::Idle;
    int version_ = 11;
    bool keep_alive_ = true;
    bool is_head_ = false;
    bool continue_sent_ = false;
    bool failed_ = false;  // the request was rejected mid-read
};

struct IoUnit {
    // Declared before ctx so it outlives sessions destroyed with the context's pending handlers.
    boost::intrusive::list<Session, boost::intrusive::constant_time_size<false>> sessions;
    asio::io_context ctx{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};
    std::thread thread;
};

class Core {
public:
    Core(ServerOptions options, Server::Dispatch dispatch, Server::InlinePredicate run_inline)
        : options_(std::move(options)), dispatch_(std::move(dispatch)), run_inline_(std::move(run_inline)) {}
    ~Core() { Shutdown(std::chrono::milliseconds(0)); }

    std::error_code Start();
    uint16_t Port() const { return port_.load(std::memory_order_relaxed); }
    bool Shutdown(std::chrono::milliseconds deadline);

    const ServerOptions& options() const { return options_; }
    bool RunInline(const Request& req) {
        if (!run_inline_) return false;
        try {
            return run_inline_(req);
        } catch (...) {
            return false;
        }
    }
    void Dispatch(Request& req, Response& res) { dispatch_(req, res); }
    // Set from the shutting-down thread, so that a handler still running (its thread busy)
    // sees them when it answers.
    bool Draining() const { return draining_.load(std::memory_order_acquire); }
    bool Cut() const { return cut_.load(std::memory_order_acquire); }
    size_t OpenConnections() const { return active_.load(std::memory_order_relaxed); }
    void FiberStarted() { fibers_.fetch_add(1, std::memory_order_relaxed); }
    void FiberEnded() { fibers_.fetch_sub(1, std::memory_order_acq_rel); }
    void SessionOpened() { active_.fetch_add(1, std::memory_order_relaxed); }
    void SessionClosed() {
        if (active_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Lock so a waiter between its predicate check and its wait cannot miss this.
            std::lock_guard lock(active_mu_);
            active_cv_.notify_all();
        }
    }

private:
    void DoAccept();
    // Runs fn on every unit's thread and waits for all of them.
    // Runs fn on every unit's thread; true when all have run before the deadline.
    template <class Fn>
    bool OnEachUnit(Fn fn, std::chrono::steady_clock::time_point until);
    void StopThreads();

    ServerOptions options_;
    Server::Dispatch dispatch_;
    Server::InlinePredicate run_inline_;

    std::mutex lifecycle_mu_;
    bool started_ = false;
    bool stopped_ = false;
    std::atomic<uint16_t> port_{0};

    std::vector<std::unique_ptr<IoUnit>> units_;
    // Accepting has a thread of its own: a handler busy on an I/O thread must not delay new
    // connections, nor their refusal once shutdown begins.
    std::unique_ptr<IoUnit> accept_unit_;
    std::optional<tcp::acceptor> acceptor_;  // lives on accept_unit_
    std::optional<asio::steady_timer> accept_retry_;
    size_t next_unit_ = 0;

    std::atomic<bool> draining_{false};
    std::atomic<bool> cut_{false};
    std::atomic<size_t> fibers_{0};
    std::atomic<size_t> active_{0};
    std::mutex active_mu_;
    std::condition_variable active_cv_;
};

// ---- Session ----

Session::Session(Core& core, IoUnit& unit, Socket socket)
    : core_(core), unit_(unit), stream_(std::move(socket)) {
    core_.SessionOpened();
}

Session::~Session() {
    if (is_linked()) unit_.sessions.erase(unit_.sessions.iterator_to(*this));
    core_.SessionClosed();
}

void Session::Start() {
    unit_.sessions.push_back(*this);
    if (core_.Draining()) return Close();
    error_code ec;
    auto& sock = stream_.socket();
    sock.set_option(tcp::no_delay(true), ec);
    // Lets Respond() try a direct write before falling back to an async one.
    sock.non_blocking(true, ec);
    if (ec) return Close();
    BeginRequest();
}

void Session::Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    stream_.close();
}

void Session::BeginRequest() {
    req_.body.clear();
    // An upload's body is not kept for the connection's next, ordinary requests.
    if (req_.body.capacity() > core_.options().body_limit) std::string().swap(req_.body);
    continue_sent_ = false;
    parser_.emplace(req_, core_.options());
    parser_->eager(true);
    if (buffer_.size() > 0) {
        // Pipelined bytes already buffered: the next request has begun.
        phase_ = Phase::Reading;
        stream_.expires_after(core_.options().read_timeout);
        Parse();
    } else {
        phase_ = Phase::Idle;
        stream_.expires_after(core_.options().idle_timeout);
        DoRead();
    }
}

void Session::DoRead() {
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](error_code ec, size_t n) { self->OnRead(ec, n); });
}

void Session::OnRead(error_code ec, size_t n) {
    if (phase_ == Phase::Closed) return;
    if (ec) return Close();  // eof, timeout, reset, or cancelled by shutdown
    buffer_.commit(n);
    if (phase_ == Phase::Idle) {
        phase_ = Phase::Reading;
        stream_.expires_after(core_.options().read_timeout);
    }
    Parse();
}

void Session::Parse() {
    for (;;) {
        if (buffer_.size() == 0) return ReadMore();
        error_code ec;
        size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == bhttp::error::need_more) return ReadMore();
        if (ec == bhttp::error::body_limit) return Fail(413);
        if (ec == bhttp::error::header_limit) return Fail(431);
        if (ec) return Fail(400);
        if (parser_->is_done()) return OnRequest();
        if (used == 0) return ReadMore();
    }
}

void Session::ReadMore() {
    // Clients sending "Expect: 100-continue" hold the body back until told to go on.
    if (parser_->is_header_done() && parser_->expect_continue() && !continue_sent_ &&
        parser_->version() >= 11) {
        continue_sent_ = true;
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        error_code ec;
        size_t w = stream_.socket().write_some(asio::buffer(kContinue), ec);
        // Nothing else is in flight, so a short write here means a broken peer.
        if (!ec && w != kContinue.size()) return Close();
    }
    DoRead();
}

void Session::OnRequest() {
    version_ = parser_->version();
    keep_alive_ = parser_->keep_alive();
    is_head_ = parser_->is_head();
    parser_.reset();
    SplitTarget(req_);
    res_.status = 200;
    res_.headers.clear();
    res_.body.clear();
    if (core_.RunInline(req_)) {
        RunDispatch();
        Respond();
    } else {
        // Handlers wait on the database in place; the fiber parks and this thread serves
        // other connections meanwhile, with no hand-off to another thread and back.
        phase_ = Phase::Busy;
        core_.FiberStarted();
        fiber::Start(unit_.ctx, [self = shared_from_this()] {
            self->RunDispatch();
            self->Respond();
            self->core_.FiberEnded();
        });
    }
}

void Session::RunDispatch() {
    try {
        core_.Dispatch(req_, res_);
    } catch (const std::exception& e) {
        logger::NonContext().Error(
            fmt::format("{} {}: uncaught exception: {}", req_.method, req_.path, e.what()));
        res_.status = 500;
        res_.headers.clear();
        res_.body.clear();
    } catch (...) {
        logger::NonContext().Error(fmt::format("{} {}: uncaught exception", req_.method, req_.path));
        res_.status = 500;
        res_.headers.clear();
        res_.body.clear();
    }
}

void Session::Fail(int status) {
    parser_.reset();
    failed_ = true;
    version_ = 11;
    keep_alive_ = false;
    is_head_ = false;
    res_.status = status;
    res_.headers.clear();
    res_.body.clear();
    Respond();
}

void Session::Respond() {
    if (phase_ == Phase::Closed) return;
    if (core_.Cut()) return Close();  // the shutdown deadline passed while the handler ran
    phase_ = Phase::Writing;
    if (core_.Draining()) keep_alive_ = false;

    int status = res_.status;
    if (status < 100 || status > 999) status = 500;
    // 1xx, 204 and 304 carry neither a body nor Content-Length.
    bool bodyless = status < 200 || status == 204 || status == 304;

    head_.clear();
    head_.append("HTTP/1.1 ");
    AppendNumber(head_, static_cast<uint64_t>(status));
    head_.push_back(' ');
    std::string_view reason = StatusText(status);
    if (reason.empty() && status == 431) reason = "Request Header Fields Too Large";
    head_.append(reason);
    head_.append("\r\n");
    bool has_date = false;
    for (const auto& [name, value] : res_.headers) {
        if (!ValidHeaderName(name) || !ValidHeaderValue(value)) continue;  // no response splitting
        if (IEquals(name, "Content-Length") || IEquals(name, "Transfer-Encoding")) continue;
        if (IEquals(name, "Connection")) {
            if (HasToken(value, "close")) keep_alive_ = false;
            continue;
        }
        if (IEquals(name, "Date")) has_date = true;
        head_.append(name);
        head_.append(": ");
        head_.append(value);
        head_.append("\r\n");
    }
    if (!has_date) {
        head_.append("Date: ");
        head_.append(HttpDate());
        head_.append("\r\n");
    }
    if (!bodyless) {
        head_.append("Content-Length: ");
        AppendNumber(head_, res_.body.size());
        head_.append("\r\n");
    }
    if (!keep_alive_ && version_ >= 11) head_.append("Connection: close\r\n");
    if (keep_alive_ && version_ < 11) head_.append("Connection: keep-alive\r\n");
    head_.append("\r\n");
    body_out_ = (bodyless || is_head_) ? std::string_view{} : std::string_view{res_.body};

    // Most responses fit the socket buffer: write directly and skip an async round trip.
    std::array<asio::const_buffer, 2> bufs{asio::buffer(head_), asio::buffer(body_out_)};
    error_code ec;
    size_t total = head_.size() + body_out_.size();
    size_t written = stream_.socket().write_some(bufs, ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return Close();
    if (ec) written = 0;
    if (written == total) return OnWritten();
    if (written < head_.size()) {
        bufs[0] = asio::buffer(head_) + written;
    } else {
        bufs[0] = asio::const_buffer{};
        bufs[1] = asio::buffer(body_out_) + (written - head_.size());
    }
    stream_.expires_after(core_.options().write_timeout);
    asio::async_write(stream_, bufs, [self = shared_from_this()](error_code wec, size_t) {
        if (self->phase_ == Phase::Closed) return;
        if (wec) return self->Close();
        self->OnWritten();
    });
}

void Session::OnWritten() {
    if (!keep_alive_ || core_.Draining()) return Linger();
    BeginRequest();
}

void Session::Linger() {
    phase_ = Phase::Lingering;
    error_code ec;
    auto& sock = stream_.socket();
    sock.shutdown(Socket::shutdown_send, ec);
    if (ec) return Close();
    // Nothing unread: close() sends a plain FIN, no need to wait for the client.
    if (buffer_.size() == 0 && sock.available(ec) == 0 && !ec && !failed_) return Close();
    stream_.expires_after(kLingerTime);
    DoLinger();
}

void Session::DoLinger() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](error_code ec, size_t) {
        if (self->phase_ == Phase::Closed) return;
        if (ec) return self->Close();
        self->DoLinger();
    });
}

// ---- Core ----

std::error_code ToStd(const error_code& ec) {
    if (ec.category() == boost::system::system_category()) return {ec.value(), std::system_category()};
    return ec;
}

std::error_code Core::Start() {
    std::lock_guard lock(lifecycle_mu_);
    if (started_) return std::make_error_code(std::errc::operation_in_progress);

    error_code ec;
    auto address = asio::ip::make_address(options_.address, ec);
    if (ec) return ToStd(ec);

    // Two loops per core: a fiber whose reply has come in waits less often behind another
    // fiber's work on the same loop, which showed in the stock-adjustment benchmark.
    unsigned n = options_.io_threads ? options_.io_threads : 2 * UsableCpus();
    std::vector<std::unique_ptr<IoUnit>> units;
    for (unsigned i = 0; i < n; ++i) units.push_back(std::make_unique<IoUnit>());

    auto accept_unit = std::make_unique<IoUnit>();
    tcp::acceptor acceptor(accept_unit->ctx);
    tcp::endpoint endpoint(address, options_.port);
    acceptor.open(endpoint.protocol(), ec);
    // "::" serves IPv4 clients too, like a Go ":port" listener.
    if (!ec && address.is_v6() && address.to_v6().is_unspecified())
        acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return ToStd(ec);
    port_.store(acceptor.local_endpoint(ec).port(), std::memory_order_relaxed);

    units_ = std::move(units);
    accept_unit_ = std::move(accept_unit);
    acceptor_.emplace(std::move(acceptor));
    accept_retry_.emplace(accept_unit_->ctx);
    started_ = true;

    std::vector<IoUnit*> all;
    for (auto& unit : units_) all.push_back(unit.get());
    all.push_back(accept_unit_.get());
    for (IoUnit* unit : all) {
        unit->thread = std::thread([u = unit] {
            for (;;) {
                // A throwing handler must not take the whole I/O thread down.
                try {
                    u->ctx.run();
                    return;
                } catch (const std::exception& e) {
                    logger::NonContext().Error(fmt::format("I/O loop: uncaught exception: {}", e.what()));
                } catch (...) {
                    logger::NonContext().Error("I/O loop: uncaught exception");
                }
            }
        });
    }
    asio::post(accept_unit_->ctx, [this] { DoAccept(); });
    return {};
}

void Core::DoAccept() {
    IoUnit& unit = *units_[next_unit_];
    next_unit_ = (next_unit_ + 1) % units_.size();
    acceptor_->async_accept(unit.ctx.get_executor(), [this, &unit](error_code ec, Socket socket) {
        if (!acceptor_->is_open()) return;
        if (ec) {
            // Typically EMFILE: back off instead of spinning on the ready listen socket.
            accept_retry_->expires_after(std::chrono::milliseconds(50));
            accept_retry_->async_wait([this](error_code wec) {
                if (!wec && acceptor_->is_open()) DoAccept();
            });
            return;
        }
        auto session = std::make_shared<Session>(*this, unit, std::move(socket));
        asio::post(unit.ctx, [s = std::move(session)] { s->Start(); });
        DoAccept();
    });
}

template <class Fn>
bool Core::OnEachUnit(Fn fn, std::chrono::steady_clock::time_point until) {
    // Shared with the posted calls: a unit still busy at the deadline runs fn later.
    struct Pending {
        std::mutex mu;
        std::condition_variable cv;
        size_t left;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = units_.size();
    for (auto& unit : units_) {
        asio::post(unit->ctx, [fn, pending, u = unit.get()] {
            fn(*u);
            std::lock_guard lock(pending->mu);
            if (--pending->left == 0) pending->cv.notify_all();
        });
    }
    std::unique_lock lock(pending->mu);
    return pending->cv.wait_until(lock, until, [&] { return pending->left == 0; });
}

bool Core::Shutdown(std::chrono::milliseconds deadline) {
    std::lock_guard lock(lifecycle_mu_);
    if (!started_ || stopped_) return true;
    stopped_ = true;
    auto until = std::chrono::steady_clock::now() + deadline;
    draining_.store(true, std::memory_order_release);

    {
        // New connections are refused from here on.
        std::promise<void> closed;
        auto wait = closed.get_future();
        asio::post(accept_unit_->ctx, [this, &closed] {
            error_code ec;
            acceptor_->close(ec);
            accept_retry_->cancel();
            closed.set_value();
        });
        wait.wait();
    }
    // In-flight requests finish and then close (Respond/OnWritten check draining).
    bool clean = OnEachUnit(
        [](IoUnit& u) {
            for (auto& s : u.sessions)
                if (s.IsIdle()) s.Close();
        },
        until);
    if (clean) {
        std::unique_lock alock(active_mu_);
        clean = active_cv_.wait_until(alock, until,
                                      [this] { return active_.load(std::memory_order_acquire) == 0; });
    }
    if (!clean) {
        cut_.store(true, std::memory_order_release);
        OnEachUnit(
            [](IoUnit& u) {
                for (auto& s : u.sessions) s.Close();
            },
            std::chrono::steady_clock::now());
    }
    StopThreads();
    return clean;
}

void Core::StopThreads() {
    // Handlers parked on the database still own leases and request state: let them run to
    // the end (their connections may already be closed) before the loops stop.
    auto until = std::chrono::steady_clock::now() + kFiberDrainTime;
    while (fibers_.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // First to go: its pending accept holds a socket bound to another unit's context.
    units_.insert(units_.begin(), std::move(accept_unit_));
    for (auto& u : units_) {
        u->guard.reset();
        u->ctx.stop();
    }
    for (auto& u : units_)
        if (u->thread.joinable()) u->thread.join();
    accept_retry_.reset();
    acceptor_.reset();
    units_.clear();
}

}  // namespace

struct Server::Impl : Core {
    using Core::Core;
};

Server::Server(ServerOptions options, Dispatch dispatch, InlinePredicate run_inline)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(dispatch), std::move(run_inline))) {}

Server::~Server() = default;

std::error_code Server::Start() { return impl_->Start(); }

uint16_t Server::Port() const { return impl_->Port(); }

bool Server::Shutdown(std::chrono::milliseconds deadline) { return impl_->Shutdown(deadline); }

bool Server::Draining() const { return impl_->Draining(); }

size_t Server::OpenConnections() const { return impl_->OpenConnections(); }

}  // namespace pos::http
