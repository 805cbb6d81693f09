/*
 * Provides what the integration tests run on: a scratch database copied from a template, the app
 * itself listening on loopback over it, a libcurl client to call it, and a pipe that collects its
 * log output. Settings come from POS_TEST_* variables through Env, and DatabaseConfig turns them
 * into connection settings for the admin statements and the tests' pools alike.
 * EnterPrivateNetwork sets a process-wide flag that DatabaseConfig consults, so it has to run
 * before the first database is made. TestServer ties the parts together: its database comes first,
 * then the configuration, then the app and its listeners.
 */
#include "support/test_env.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "logger/logger.hpp"

namespace pos::testing {

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so an empty POS_TEST_PGPORT still leaves
    // HaveDatabase false.
    return v && *v ? v : fallback;
}

bool HaveDatabase() { return !Env("POS_TEST_PGPORT").empty(); }

std::string SourceDir() { return Env("POS_TEST_SOURCE_DIR", "."); }

namespace {

std::atomic<bool> g_private_network{false};

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // An id map accepts only one write, so a short write is a failure and is not continued.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

bool EnterPrivateNetwork() {
    // TCP to the host's database is cut off inside the namespace, so without a socket path the
    // process stays where it is.
    if (Env("POS_TEST_PGSOCKET").empty()) return false;
    // Read before unshare: in a new user namespace with no mapping yet, these calls return the
    // overflow id instead of the caller's.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root may make the namespace alone; anyone else makes it inside a user namespace of their
    // own, mapped to the same ids so that files keep their owner.
    if (uid == 0) {
        if (::unshare(CLONE_NEWNET) != 0) return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        // Without privileges the kernel accepts gid_map only after setgroups has been denied, so
        // the order matters. A map line holds inside id, outside id and length: uid 1000 writes
        // "1000 1000 1".
        if (!WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map", fmt::format("{} {} 1", uid, uid)) ||
            !WriteProcFile("/proc/self/gid_map", fmt::format("{} {} 1", gid, gid))) {
            std::fprintf(stderr, "could not map ids in the private network: %s\n", std::strerror(errno));
            // The process has already left its old namespaces, so returning false would break the
            // promise that nothing changed.
            std::_Exit(1);
        }
    }
    // A new network namespace starts with its loopback down. The socket carries no traffic; it is
    // only a handle for the interface ioctls.
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that IFF_UP is added to them, and the comma expression
    // keeps that step inside the && chain.
    const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &lo) == 0 && ((lo.ifr_flags |= IFF_UP), true) &&
                    ::ioctl(s, SIOCSIFFLAGS, &lo) == 0;
    if (s >= 0) ::close(s);
    if (!up) {
        std::fprintf(stderr, "could not bring the private network's loopback up: %s\n", std::strerror(errno));
        std::_Exit(1);
    }
    g_private_network = true;
    return true;
}

bool InPrivateNetwork() { return g_private_network; }

config::Database DatabaseConfig(const std::string& dbname) {
    config::Database d;
    d.Host = InPrivateNetwork() ? Env("POS_TEST_PGSOCKET") : Env("POS_TEST_PGHOST", "127.0.0.1");
    d.Port = Env("POS_TEST_PGPORT", "5432");
    d.DB = dbname;
    d.Username = Env("POS_TEST_PGUSER", "pos");
    d.Password = Env("POS_TEST_PGPASSWORD", "pos");
    d.SslMode = "disable";
    d.MaxIdleConnectionsInSecond = 8;
    d.MaxOpenConnectionsInSecond = 16;
    d.ConnectionMaxLifetimeInSecond = 3600;
    return d;
}

namespace {

std::string UniqueName() {
    static std::atomic<int> seq{0};
    // Process id, counter and the start of a random UUID, as in t_4321_0_9f3c2a1b, keep parallel
    // test processes apart. The name has only letters, digits and underscores, so it can stand
    // unquoted in the SQL below.
    return fmt::format("t_{}_{}_{}", ::getpid(), seq.fetch_add(1), Uuid::NewV4().String().substr(0, 8));
}

void Admin(const std::string& sql) {
    // Connects to "postgres" because a session cannot drop the database it is connected to.
    db::Pool admin(DatabaseConfig("postgres").DSN(),
                   db::PoolOptions{1, 0, {}, std::chrono::milliseconds(60000)});
    // CREATE DATABASE ... TEMPLATE fails while another session uses the template; retry briefly.
    for (int attempt = 0;; ++attempt) {
        auto r = admin.ExecWrite(sql);
        if (r) return;
        // Any error is retried, not just a busy template. Attempts 0 to 49 are each followed by a
        // 0.1 s sleep and attempt 50 throws, so a statement that can never succeed takes at least
        // 5 seconds to report.
        if (attempt >= 50) throw std::runtime_error("admin statement failed: " + r.error().Message());
        ::usleep(100 * 1000);
    }
}

}  // namespace

FreshDatabase::FreshDatabase() : name_(UniqueName()) {
    if (!HaveDatabase())
        throw std::runtime_error("POS_TEST_PGPORT is not set: run the tests through scripts/test");
    Admin(fmt::format("CREATE DATABASE {} TEMPLATE {}", name_, Env("POS_TEST_PGTEMPLATE", "pos_template")));
    pool_ = std::make_shared<db::Pool>(Config().DSN(),
                                       db::PoolOptions{16, 8, {}, std::chrono::milliseconds(200)});
}

FreshDatabase::~FreshDatabase() {
    // FORCE below ends sessions still open through pointers handed out by SharedPool.
    pool_.reset();
    // An exception leaving a destructor would terminate the whole test process.
    try {
        Admin(fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", name_));
    } catch (const std::exception&) {
        // leaving a scratch database behind is harmless: the cluster is thrown away
    }
}

// ---- HTTP client

std::string HttpResponse::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (http::IEquals(k, name)) return v;
    return {};
}

// Parsing with exceptions off: a body that is not JSON gives a discarded value instead of a throw.
Json HttpResponse::JsonBody() const { return Json::parse(body, nullptr, false); }

namespace {

// libcurl aborts the transfer when a callback returns anything but the number of bytes offered, so
// both callbacks return size * n whatever they keep.
size_t WriteBody(char* ptr, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(ptr, size * n);
    return size * n;
}

// Called once for each complete header line. "X-Id: 7\r\n" is stored as {"X-Id", "7"}; the closing
// blank line has no colon and is dropped.
size_t WriteHeader(char* ptr, size_t size, size_t n, void* user) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    std::string line(ptr, size * n);
    if (line.rfind("HTTP/", 0) == 0) headers->clear();  // a new response (after 100-continue)
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        headers->emplace_back(line.substr(0, colon), value);
    }
    return size * n;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

HttpClient::HttpClient(std::string base_url) : base_(std::move(base_url)) {
    // A function-local static runs curl_global_init once, before the first handle exists, even
    // when clients are created on several threads.
    static CurlGlobal global;
    curl_ = curl_easy_init();
}

HttpClient::~HttpClient() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

// A transport failure does not throw: it comes back as status -1 with curl's error text as the
// body. The one handle is shared by all calls, so a client must not be used from two threads at
// once.
HttpResponse HttpClient::Request(const std::string& method, const std::string& path, const std::string& body,
                                 const std::vector<std::pair<std::string, std::string>>& headers) {
    CURL* c = static_cast<CURL*>(curl_);
    HttpResponse out;
    std::string url = base_ + path;
    // Clears the previous call's options, such as NOBODY after a HEAD, but keeps live connections
    // open for reuse.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &out.headers);
    // CUSTOMREQUEST changes only the method word; without NOBODY curl would wait for the body that
    // a HEAD answer's Content-Length announces.
    if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (!body.empty() || method == "POST" || method == "PUT") {
        // curl keeps this pointer without copying, so body must stay alive until the transfer
        // ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_slist* list = nullptr;
    bool has_type = false;
    for (const auto& [k, v] : headers) {
        list = curl_slist_append(list, (k + ": " + v).c_str());
        has_type |= http::IEquals(k, "Content-Type");
    }
    if (!has_type && !body.empty()) list = curl_slist_append(list, "Content-Type: application/json");
    // A name with no value removes the header; otherwise curl may ask for 100-continue on larger
    // bodies and wait for the go-ahead.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(list);
    if (rc != CURLE_OK) {
        out.status = -1;
        out.body = curl_easy_strerror(rc);
        return out;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    return out;
}

// ---- in-process server

TestServer::TestServer(const std::function<void(http::Engine&)>& extra_routes, const std::string& log_level,
                       const std::function<void(config::Config&)>& configure) {
    config_.database = db_.Config();
    config_.jwt.token.Secret = "test-secret-for-integration-tests";
    config_.jwt.token.ExpiresTTL = 60;
    config_.log.LogLevel = log_level;
    config_.log.LogFormat = "json";
    config_.s3.Endpoint = Env("POS_TEST_S3_ENDPOINT", "http://127.0.0.1:1");
    config_.s3.BucketName = Env("POS_TEST_S3_BUCKET", "pos-test");
    config_.s3.AccessKeyID = "S3RVER";
    config_.s3.AccessKeySecret = "S3RVER";
    // Keys begin with "/": the public URL is host, bucket and key.
    config_.s3.HostURL = config_.s3.Endpoint + "/";
    // Webhook routes work everywhere; only the suites about deliveries run the worker.
    config_.webhooks.SecretKey = "test-webhook-sealing-key";
    config_.webhooks.AllowPrivateTargets = true;
    config_.webhooks.Deliver = false;
    // Runs after the defaults, so a suite can override any of them, and before the logger and the
    // app read them.
    if (configure) configure(config_);
    logger::Setup(config_.log.LogLevel, config_.log.LogFormat);
    app_ = std::make_unique<app::App>(db_.SharedPool());
    if (auto r = app_->Initialize(config_); !r) throw std::runtime_error(r.error().Message());
    // Port 0 lets the kernel pick a free port, which BaseUrl reads back from the app.
    if (auto ec = app_->Listen("127.0.0.1", 0, extra_routes); ec)
        throw std::runtime_error("listen: " + ec.message());
    if (auto ec = app_->ListenMetrics(); ec) throw std::runtime_error("metrics listen: " + ec.message());
}

bool TestServer::Shutdown(std::chrono::milliseconds deadline) {
    // A repeated call returns true at once, whatever the first stop returned; this is what the
    // destructor gets after a test has stopped the server itself.
    if (stopped_) return true;
    stopped_ = true;
    return app_->Shutdown(deadline);
}

TestServer::~TestServer() { Shutdown(std::chrono::seconds(10)); }

std::string TestServer::BaseUrl() const { return fmt::format("http://127.0.0.1:{}", app_->Port()); }

// ---- stdout capture

CaptureStdout::CaptureStdout() {
    int fds[2];
    // Nothing empties the pipe between calls to Text, and writers block once it is full, hence the
    // larger size requested below. The non-blocking read end lets Drain return when no data is
    // left.
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    pipe_read_ = fds[0];
}

void CaptureStdout::Drain() {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(pipe_read_, buf, sizeof buf);
        // An empty pipe gives -1 here rather than waiting.
        if (n <= 0) break;
        data_.append(buf, static_cast<size_t>(n));
    }
}

std::string CaptureStdout::Text() {
    logger::Flush();  // lines still in the threads' buffers
    Drain();
    return data_;
}

CaptureStdout::~CaptureStdout() {
    // Flushed while stdout is still the pipe, so that buffered lines do not spill onto the real
    // output.
    logger::Flush();
    Drain();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(pipe_read_);
}

}  // namespace pos::testing
