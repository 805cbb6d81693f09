#include "http/server.hpp"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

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
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "logger/logger.hpp"
#include "util/fiber.hpp"

namespace pos::http {

namespace {
// Gives freed memory back to the system. Under AddressSanitizer glibc's allocator holds nothing
// (ASan's own serves every allocation), and trimming its never-used arenas from two threads at
// once can fault while they are first set up.
void TrimAllocator() {
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}
}  // namespace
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

// A request that carried more than this gives its buffers back afterwards, and has the allocator
// return freed memory to the system soon after: a connection keeps no large body between requests.
constexpr size_t kKeptCapacity = 64 * 1024;
constexpr std::chrono::seconds kTrimInterval{1};
// Handling a large body costs many times its size (its document, the records bound from it), so
// only a few run at once; the others wait, read but not started. This bounds the memory of a burst
// of maximum-size requests, at the price of their latency.
constexpr size_t kLargeBody = 256 * 1024;
constexpr size_t kLargeSlots = 4;

// Feeds Beast's parser callbacks straight into our Request, reusing its buffers across requests.
class RequestParser final : public bhttp::basic_parser<true> {
public:
    using LimitFor = std::function<size_t(std::string_view, std::string_view)>;
    RequestParser(Request& req, size_t limit, const LimitFor& limit_for)
        : req_(req), limit_(limit), limit_for_(limit_for) {}

    bool expect_continue() const { return expect_continue_; }
    bool is_head() const { return is_head_; }
    int version() const { return version_; }
    // Drops the fields of an earlier request a header cut short left behind.
    void TrimHeaders() { req_.headers.resize(count_); }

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
        if (name == bhttp::field::content_length)  // Beast refuses a malformed or repeated one
            std::from_chars(value.data(), value.data() + value.size(), declared_length_);
    }
    void on_header_impl(error_code& ec) override {
        req_.headers.resize(count_);
        // The limit depends on the route, known only now; Beast checked none before this.
        size_t limit = limit_;
        if (limit_for_) {
            std::string_view path = req_.target;
            path = path.substr(0, path.find('?'));
            if (size_t own = limit_for_(req_.method, path)) limit = own;
        }
        body_limit(static_cast<std::uint64_t>(limit));  // holds chunked bodies to it
        // Refused before any of the body is read (or asked for with 100 Continue).
        if (declared_length_ > limit) ec = bhttp::error::body_limit;
    }
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
        // Checked against the limit above.
        if (length) req_.body.reserve(static_cast<size_t>(*length));
    }
    size_t on_body_impl(beast::string_view body, error_code&) override {
        req_.body.append(body);
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override {
        req_.body.append(body);
        return body.size();
    }
    void on_finish_impl(error_code&) override {}

    Request& req_;
    size_t limit_;
    const LimitFor& limit_for_;
    std::uint64_t declared_length_ = 0;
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

// A peer address as 16 bytes, IPv4 as IPv4-mapped IPv6, so one table serves both families.
using AddressKey = std::array<unsigned char, 16>;

struct AddressKeyHash {
    size_t operator()(const AddressKey& k) const noexcept {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, k.data(), 8);
        std::memcpy(&b, k.data() + 8, 8);
        return std::hash<uint64_t>{}(a ^ (b * 0x9e3779b97f4a7c15ull));
    }
};

// IPv4 peers of an IPv6 listener arrive IPv4-mapped; they are written as IPv4.
asio::ip::address Unmapped(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

AddressKey KeyOf(const asio::ip::address& a) {
    return a.is_v4() ? asio::ip::make_address_v6(asio::ip::v4_mapped, a.to_v4()).to_bytes()
                     : a.to_v6().to_bytes();
}

struct AddressRange {
    AddressKey bytes{};
    int bits = 0;
    bool Contains(const AddressKey& k) const {
        int full = bits / 8, rest = bits % 8;
        if (std::memcmp(bytes.data(), k.data(), static_cast<size_t>(full)) != 0) return false;
        if (rest == 0) return true;
        auto mask = static_cast<unsigned char>(0xff << (8 - rest));
        return (bytes[full] & mask) == (k[full] & mask);
    }
};

std::optional<AddressRange> ParseRange(std::string_view text) {
    auto slash = text.find('/');
    error_code ec;
    auto address = asio::ip::make_address(std::string(text.substr(0, slash)), ec);
    if (ec) return std::nullopt;
    address = Unmapped(address);
    const int width = address.is_v4() ? 32 : 128;
    int bits = width;
    if (slash != std::string_view::npos) {
        auto prefix = text.substr(slash + 1);
        auto r = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
        if (prefix.empty() || r.ec != std::errc() || r.ptr != prefix.data() + prefix.size() || bits < 0 ||
            bits > width)
            return std::nullopt;
    }
    return AddressRange{KeyOf(address), bits + (128 - width)};
}

// The last entry of the last X-Forwarded-For header, as an address; empty when there is none or
// it does not parse (a port or garbage is not an address).
// The fields a refusal's answer depends on (its version, its request id, its origin), read from
// the rest of a header too large for the parser, which gave only the fields before.
void ScanRefusalFields(std::string_view raw, HeaderList& out) {
    static constexpr std::string_view kNames[] = {"Api-Version", "debug-id", "X-Request-Id", "Origin"};
    while (!raw.empty()) {
        const size_t eol = raw.find("\r\n");
        std::string_view line = raw.substr(0, eol);
        raw = eol == std::string_view::npos ? std::string_view{} : raw.substr(eol + 2);
        if (line.empty()) break;  // the end of the header
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        for (std::string_view known : kNames) {
            if (!IEquals(name, known)) continue;
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            if (ValidHeaderValue(value)) out.emplace_back(std::string(known), std::string(value));
        }
    }
}

std::string LastForwarded(const Request& req) {
    std::string_view last;
    for (const auto& [name, value] : req.headers)
        if (IEquals(name, "X-Forwarded-For")) last = value;
    auto comma = last.rfind(',');
    if (comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    if (last.empty()) return {};
    error_code ec;
    auto address = asio::ip::make_address(std::string(last), ec);
    if (ec) return {};
    return Unmapped(address).to_string();
}

// Who is at the other end of a connection.
struct Peer {
    std::string text;
    AddressKey key{};
    bool trusted = false;  // a proxy: X-Forwarded-For names the client
    bool counted = false;  // holds a place in the per-address count
};

class Session : public std::enable_shared_from_this<Session>, public boost::intrusive::list_base_hook<> {
public:
    Session(Core& core, IoUnit& unit, Socket socket, Peer peer);
    ~Session();

    void Start();
    void Close();
    bool IsIdle() const { return phase_ == Phase::Idle; }
    // How readily this connection gives its place to a new one at the cap: 0 closing, 1 no whole
    // request yet, 2 idle between requests, 3 not at all (busy, or closed already).
    int EvictionRank() const {
        if (phase_ == Phase::Lingering) return 0;
        if (!served_ && (phase_ == Phase::Idle || phase_ == Phase::Reading)) return 1;
        if (phase_ == Phase::Idle) return 2;
        return 3;
    }
    // Since when it has been in its present state: opened, or idle after its last answer.
    std::chrono::steady_clock::time_point Since() const { return since_; }
    // Runs the handler: in a fiber on the I/O thread, or directly for inline routes.
    void RunDispatch();
    void StartFiber();
    // Starts the fiber on this session's own loop (a large request whose turn has come).
    void Resume();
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
    Peer peer_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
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
    bool served_ = false;  // a whole request has come in
    bool large_ = false;   // holds one of the large-request slots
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
        : options_(std::move(options)), dispatch_(std::move(dispatch)), run_inline_(std::move(run_inline)) {
        for (const auto& text : options_.trusted_proxies)
            if (auto range = ParseRange(text)) trusted_.push_back(*range);
    }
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
    void NoteLargeRequest() { trim_due_.store(true, std::memory_order_relaxed); }
    // A slot for a large request, or false when the session was queued for one.
    bool AdmitLarge(std::shared_ptr<Session> s) {
        std::lock_guard lock(large_mu_);
        if (large_active_ < kLargeSlots) {
            ++large_active_;
            return true;
        }
        large_waiting_.push_back(std::move(s));
        return false;
    }
    // The slot passes to the first waiting session, if any.
    void LargeDone() {
        std::shared_ptr<Session> next;
        {
            std::lock_guard lock(large_mu_);
            if (large_waiting_.empty()) {
                --large_active_;
                return;
            }
            next = std::move(large_waiting_.front());
            large_waiting_.pop_front();
        }
        next->Resume();
    }
    void FiberEnded() { fibers_.fetch_sub(1, std::memory_order_acq_rel); }
    bool OverCap() const { return active_.load(std::memory_order_acquire) > max_connections_; }
    // Counts the peer against its address's limit; false when the address is at it.
    bool AdmitPeer(Peer& peer) {
        for (const auto& range : trusted_)
            if (range.Contains(peer.key)) peer.trusted = true;
        if (peer.trusted || options_.max_connections_per_address == 0) return true;
        std::lock_guard lock(per_address_mu_);
        auto& n = per_address_[peer.key];
        if (n >= options_.max_connections_per_address) {
            if (n == 0) per_address_.erase(peer.key);
            return false;
        }
        ++n;
        peer.counted = true;
        return true;
    }
    void ReleasePeer(const Peer& peer) {
        if (!peer.counted) return;
        std::lock_guard lock(per_address_mu_);
        auto it = per_address_.find(peer.key);
        if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
    }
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
    void ScheduleTrim();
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
    size_t max_connections_ = 0;

    std::vector<std::unique_ptr<IoUnit>> units_;
    // Accepting has a thread of its own: a handler busy on an I/O thread must not delay new
    // connections, nor their refusal once shutdown begins.
    std::unique_ptr<IoUnit> accept_unit_;
    std::optional<tcp::acceptor> acceptor_;  // lives on accept_unit_
    std::optional<asio::steady_timer> accept_retry_;
    std::optional<asio::steady_timer> trim_timer_;  // lives on accept_unit_
    std::atomic<bool> trim_due_{false};
    std::mutex large_mu_;
    size_t large_active_ = 0;
    std::deque<std::shared_ptr<Session>> large_waiting_;
    size_t next_unit_ = 0;

    std::atomic<bool> draining_{false};
    std::atomic<bool> cut_{false};
    std::atomic<size_t> fibers_{0};
    std::atomic<size_t> active_{0};
    std::mutex active_mu_;
    std::condition_variable active_cv_;
    std::vector<AddressRange> trusted_;
    std::mutex per_address_mu_;
    std::unordered_map<AddressKey, size_t, AddressKeyHash> per_address_;
};

// ---- Session ----

Session::Session(Core& core, IoUnit& unit, Socket socket, Peer peer)
    : core_(core), unit_(unit), stream_(std::move(socket)), peer_(std::move(peer)) {
    core_.SessionOpened();
}

Session::~Session() {
    if (is_linked()) unit_.sessions.erase(unit_.sessions.iterator_to(*this));
    if (req_.body.capacity() > kKeptCapacity || res_.body.capacity() > kKeptCapacity)
        core_.NoteLargeRequest();
    core_.ReleasePeer(peer_);
    core_.SessionClosed();
}

void Session::Start() {
    if (core_.OverCap()) {
        // Full: the connection that least needs its place gives it up, so that a crowd of silent
        // or idle sockets cannot lock new clients out. With none to spare, this one goes.
        Session* victim = nullptr;
        for (auto& s : unit_.sessions) {
            int rank = s.EvictionRank();
            if (rank > 2) continue;
            if (!victim || rank < victim->EvictionRank() ||
                (rank == victim->EvictionRank() && s.Since() < victim->Since()))
                victim = &s;
        }
        if (!victim) {
            phase_ = Phase::Closed;
            error_code ec;
            stream_.socket().close(ec);
            return;
        }
        victim->Close();
    }
    unit_.sessions.push_back(*this);
    req_.SetClientAddress(peer_.text);  // a trusted proxy's requests name their own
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
    if (req_.body.capacity() > kKeptCapacity || res_.body.capacity() > kKeptCapacity) {
        std::string().swap(req_.body);
        std::string().swap(res_.body);
        core_.NoteLargeRequest();
    }
    req_.body.clear();
    continue_sent_ = false;
    parser_.emplace(req_, core_.options().body_limit, core_.options().body_limit_for);
    parser_->eager(true);
    parser_->body_limit(boost::none);  // set per route once the header is read
    if (buffer_.size() > 0) {
        // Pipelined bytes already buffered: the next request has begun.
        phase_ = Phase::Reading;
        stream_.expires_after(core_.options().read_timeout);
        Parse();
    } else {
        phase_ = Phase::Idle;
        if (served_) since_ = std::chrono::steady_clock::now();
        // A connection that has never sent a request gets no idle allowance: it only holds a slot.
        stream_.expires_after(served_ ? core_.options().idle_timeout : core_.options().read_timeout);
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
        if (ec == bhttp::error::header_limit) {
            parser_->TrimHeaders();
            const auto* raw = static_cast<const char*>(buffer_.data().data());
            ScanRefusalFields(std::string_view(raw, buffer_.size()), req_.headers);
            return Fail(431);
        }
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
    served_ = true;
    if (peer_.trusted) {
        std::string forwarded = LastForwarded(req_);
        req_.SetClientAddress(forwarded.empty() ? peer_.text : std::move(forwarded));
    }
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
        phase_ = Phase::Busy;
        if (req_.body.size() > kLargeBody && !core_.AdmitLarge(shared_from_this()))
            return;  // Resume()s later
        large_ = req_.body.size() > kLargeBody;
        StartFiber();
    }
}

void Session::Resume() {
    asio::post(unit_.ctx, [self = shared_from_this()] {
        self->large_ = true;
        self->StartFiber();
    });
}

void Session::StartFiber() {
    // Handlers wait on the database in place; the fiber parks and this thread serves
    // other connections meanwhile, with no hand-off to another thread and back.
    core_.FiberStarted();
    fiber::Start(unit_.ctx, [self = shared_from_this()] {
        self->RunDispatch();
        self->Respond();
        if (self->large_) {
            self->large_ = false;
            // Its memory went to this thread's arena, where the next large request, likely on
            // another thread, would not find it: give it back now rather than at the next tick.
            TrimAllocator();
            self->core_.LargeDone();
        }
        self->core_.FiberEnded();
    });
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
    if (parser_ && status != 431) parser_->TrimHeaders();  // a 431's are trimmed and scanned
    parser_.reset();
    failed_ = true;
    version_ = 11;
    keep_alive_ = false;
    is_head_ = false;
    res_.status = status;
    res_.headers.clear();
    res_.body.clear();
    if (core_.options().refusal) {
        try {
            core_.options().refusal(req_, res_);
        } catch (...) {
            res_.headers.clear();
            res_.body.clear();
        }
    }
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
    max_connections_ = options_.max_connections;
    if (rlimit nofile{}; getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY)
        max_connections_ = std::min<size_t>(max_connections_, nofile.rlim_cur / 4 * 3);

    units_ = std::move(units);
    accept_unit_ = std::move(accept_unit);
    acceptor_.emplace(std::move(acceptor));
    accept_retry_.emplace(accept_unit_->ctx);
    trim_timer_.emplace(accept_unit_->ctx);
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
    asio::post(accept_unit_->ctx, [this] {
        DoAccept();
        ScheduleTrim();
    });
    return {};
}

void Core::ScheduleTrim() {
    trim_timer_->expires_after(kTrimInterval);
    trim_timer_->async_wait([this](error_code ec) {
        if (ec) return;  // cancelled: shutting down
        // Freed request memory stays with the allocator's arenas until trimmed; once a second at
        // most, and only after large requests, since trimming walks every arena.
        if (trim_due_.exchange(false, std::memory_order_relaxed)) TrimAllocator();
        ScheduleTrim();
    });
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
        error_code pec;
        auto remote = socket.remote_endpoint(pec);
        Peer peer;
        if (!pec) {
            auto address = Unmapped(remote.address());
            peer.text = address.to_string();
            peer.key = KeyOf(address);
        }
        if (pec || !AdmitPeer(peer)) {
            // Gone already, or its address holds all it may: closed unread.
            error_code cec;
            socket.close(cec);
            return DoAccept();
        }
        auto session = std::make_shared<Session>(*this, unit, std::move(socket), std::move(peer));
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
            trim_timer_->cancel();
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
    trim_timer_.reset();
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
