#pragma once
// The private stack that scripts/test starts, described by POS_TEST_* variables.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "config/config.hpp"
#include "db/pool.hpp"
#include "util/json.hpp"

namespace pos::testing {

// A test that skips on purpose says so with this prefix (GTEST_SKIP() << kSkipMarker << why);
// ctest counts only such skips as skipped, so a suite whose set-up failed fails.
inline constexpr const char* kSkipMarker = "skipped on purpose: ";

std::string Env(const char* name, const char* fallback = "");
bool HaveDatabase();  // false when run outside scripts/test
config::Database DatabaseConfig(const std::string& dbname);
std::string SourceDir();

// Moves this test process, and every server it starts, into a network namespace of its own with
// only a loopback, so that the server binary's fixed port 4000 is free even beside another server
// on this machine; the database is then reached through its Unix socket (POS_TEST_PGSOCKET).
// Call before any thread starts. False, with nothing changed, where the kernel refuses.
bool EnterPrivateNetwork();
bool InPrivateNetwork();

// A database of its own, copied from the schema template, dropped at the end.
class FreshDatabase {
public:
    FreshDatabase();
    ~FreshDatabase();
    const std::string& Name() const { return name_; }
    config::Database Config() const { return DatabaseConfig(name_); }
    db::Pool& Pool() { return *pool_; }
    std::shared_ptr<db::Pool> SharedPool() { return pool_; }

private:
    std::string name_;
    std::shared_ptr<db::Pool> pool_;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string Header(const std::string& name) const;  // case-insensitive, first match
    Json JsonBody() const;
};

// Blocking HTTP client over libcurl; one connection reused across calls.
class HttpClient {
public:
    explicit HttpClient(std::string base_url);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse Request(const std::string& method, const std::string& path, const std::string& body = {},
                         const std::vector<std::pair<std::string, std::string>>& headers = {});
    HttpResponse Get(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& h = {}) {
        return Request("GET", path, {}, h);
    }
    HttpResponse Post(const std::string& path, const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& h = {}) {
        return Request("POST", path, body, h);
    }
    HttpResponse Put(const std::string& path, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& h = {}) {
        return Request("PUT", path, body, h);
    }
    HttpResponse Delete(const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& h = {}) {
        return Request("DELETE", path, {}, h);
    }

private:
    std::string base_;
    void* curl_;
};

// The real server, in-process, on an ephemeral loopback port, over a fresh database.
class TestServer {
public:
    // `configure` may change the configuration before the server is wired.
    explicit TestServer(const std::function<void(http::Engine&)>& extra_routes = {},
                        const std::string& log_level = "info",
                        const std::function<void(config::Config&)>& configure = {});
    ~TestServer();
    std::string BaseUrl() const;
    uint16_t Port() const { return app_->Port(); }
    // The metrics listener's port; 0 unless config.metrics was set by `configure`.
    uint16_t MetricsPort() const { return app_->MetricsPort(); }
    FreshDatabase& Database() { return db_; }
    db::Pool& Pool() { return db_.Pool(); }
    const config::Config& Config() const { return config_; }
    std::unique_ptr<HttpClient> Client() const { return std::make_unique<HttpClient>(BaseUrl()); }
    // Graceful stop; the destructor does it when the test did not.
    bool Shutdown(std::chrono::milliseconds deadline);

private:
    FreshDatabase db_;
    config::Config config_;
    std::unique_ptr<app::App> app_;
    bool stopped_ = false;
};

// Captures what the process writes to standard output while alive (log lines).
class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    std::string Text();  // everything written so far

private:
    int saved_ = -1;
    int pipe_read_ = -1;
    std::string data_;
    void Drain();
};

}  // namespace pos::testing
