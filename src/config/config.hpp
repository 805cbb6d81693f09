#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"

namespace pos::config {

struct Server {
    std::string Port;  // read but unused: the server listens on ListenAddress
    // "host:port" the API listens on; several instances on one host each take their own.
    std::string ListenAddress = "[::]:4000";
    std::string BaseUrl;
    std::string LocalUrl;
    // When a request must have been answered: every wait of its on the database ends there. Below
    // the server's 15 s write timeout, so the client still gets the error answer.
    int64_t RequestTimeoutInMillisecond = 12000;
    // I/O threads serving connections; 0 is two per core.
    int64_t IoThreads = 0;
    // Largest request body; the upload route takes its file and the form around it.
    int64_t BodyLimitInByte = 1 << 20;
    int64_t UploadBodyLimitInByte = (10 << 20) + (256 << 10);
    // Open client connections at most; at the cap a new one takes the place of the connection
    // idle longest (one that never sent a whole request first).
    int64_t MaxConnections = 10000;
    // Open connections from one client address at most (0: no limit of its own); the trusted
    // proxies are exempt.
    int64_t MaxConnectionsPerAddress = 1000;
    // Addresses ("10.0.0.5", "fd00::1") or ranges ("10.0.0.0/8") of load balancers: exempt from the
    // per-address limit, and a request from one is taken to come from the last address of its
    // X-Forwarded-For header.
    std::vector<std::string> TrustedProxies;
    // How long a write's Idempotency-Key keeps its answer for retries, and how often the expired
    // keys are deleted.
    int64_t IdempotencyKeyTtlInSecond = 86400;
    int64_t IdempotencyPurgeIntervalInSecond = 60;
    // The Api-Version a request without that header is answered under.
    std::string DefaultApiVersion = "2026-12-21";
    // Origins ("https://shop.example") whose browser applications may call the API; empty: CORS off.
    std::vector<std::string> CorsAllowedOrigins;

    std::chrono::milliseconds RequestTimeout() const {
        return std::chrono::milliseconds(RequestTimeoutInMillisecond);
    }
};

struct Database {
    std::string Host;
    std::string Port;
    std::string DB;
    std::string Driver;
    std::string Username;
    std::string Password;
    std::string SslMode;
    bool Debug = false;
    int MaxIdleConnectionsInSecond = 0;
    int MaxOpenConnectionsInSecond = 0;
    int64_t ConnectionMaxLifetimeInSecond = 0;
    // Limits on every wait; 0 turns one off.
    int64_t ConnectTimeoutInSecond = 5;
    int64_t StatementTimeoutInMillisecond = 10000;  // the server's statement_timeout
    int64_t AcquireTimeoutInMillisecond = 5000;     // waiting for a free pool connection
    // TCP keepalives find a connection whose peer vanished without a word.
    int64_t KeepalivesIdleInSecond = 30;
    int64_t KeepalivesIntervalInSecond = 10;
    int64_t KeepalivesCount = 3;
    // Host may list several ("a,b,c"); libpq tries them in order until one has this
    // target_session_attrs (not read from the file: the pool's role decides it).
    std::string TargetSessionAttrs;

    // libpq keyword/value connection string.
    std::string DSN() const;
    // DSN with the timeouts and keepalives above: what the server's pool connects with.
    std::string ConnInfo() const;
    std::chrono::seconds ConnectionMaxLifetime() const {
        return std::chrono::seconds(ConnectionMaxLifetimeInSecond);
    }
    std::chrono::milliseconds StatementTimeout() const {
        return std::chrono::milliseconds(StatementTimeoutInMillisecond);
    }
    std::chrono::milliseconds AcquireTimeout() const {
        return std::chrono::milliseconds(AcquireTimeoutInMillisecond);
    }
};

// A standby the reports read from when it keeps up; the primary answers them otherwise.
struct Replica {
    Database database;  // the same keys as `postgresql`; empty host: no replica
    int64_t MaxLagInSecond = 10;
    bool Enabled() const { return !database.Host.empty(); }
};

// Prometheus text at GET /metrics, on a listener of its own so it never shares the API's port.
struct Metrics {
    // "host:port" ("[::1]:4001" for IPv6); empty turns metrics off.
    std::string ListenAddress;
    bool Enabled() const { return !ListenAddress.empty(); }
};

// "host:port" split; nullopt when malformed (no port, a port outside 0..65535, empty host).
struct HostPort {
    std::string host;
    uint16_t port = 0;
};
std::optional<HostPort> ParseHostPort(std::string_view address);
// An IPv4 or IPv6 address, optionally with a "/prefix" length that fits it.
bool ValidAddressRange(std::string_view text);

// Outgoing webhooks: the delivery worker that runs on every instance.
struct Webhooks {
    // Seals the subscriptions' signing secrets in the database; empty turns webhooks off (the
    // routes answer 503 and no worker runs). Deploy-time configuration supplies it.
    std::string SecretKey;
    // Targets on loopback, private, link-local or other non-public addresses are refused unless set.
    bool AllowPrivateTargets = false;
    // A delivery attempt's whole time; more than this is a failed attempt.
    int64_t TimeoutInMillisecond = 10000;
    // The waits before each retry, the last repeated until the retry window has passed.
    std::string RetryScheduleInMillisecond = "5000,30000,120000,600000,1800000,3600000";
    int64_t RetryWindowInSecond = 86400;
    // Attempts in flight on one instance, and for one subscription on one instance.
    int64_t MaxConcurrency = 64;
    int64_t MaxConcurrencyPerSubscription = 16;
    // How long an instance's claim on a delivery lasts; an expired claim is taken over. Longer
    // than the timeout, so a live instance never loses a claim it is still working on.
    int64_t LeaseInSecond = 60;
    // Whether this instance runs the delivery worker (an instance may serve the API only).
    bool Deliver = true;
    // How often each instance looks for new events and due deliveries.
    int64_t PollIntervalInMillisecond = 200;

    bool Enabled() const { return !SecretKey.empty(); }
    std::vector<std::chrono::milliseconds> RetrySchedule() const;  // empty when malformed
};

struct Token {
    int ExpiresTTL = 0;  // minutes
    std::string Secret;
};

struct Jwt {
    Token token;
};

struct Log {
    std::string LogFormat;
    std::string LogLevel;
};

// What the object-store client needs.
class FileConfig {
public:
    virtual ~FileConfig() = default;
    virtual std::string GetAccessKeyID() const = 0;
    virtual std::string GetAccessKeySecret() const = 0;
    virtual std::string GetBucketName() const = 0;
    virtual std::string GetEndpoint() const = 0;
    virtual std::string GetHostURL() const = 0;
};

struct S3Config final : FileConfig {
    // An upload's own limit, inside the request's time: it ends early enough for the request to
    // take its claim back and answer.
    int64_t UploadTimeoutInMillisecond = 8000;
    // How often objects of failed uploads are looked for and removed (0: never), and how long a
    // failed upload's key is kept from reuse while its object is removed again on every sweep.
    int64_t OrphanSweepIntervalInSecond = 60;
    int64_t OrphanRetentionInSecond = 86400;
    std::string AccessKeyID;
    std::string AccessKeySecret;
    std::string Endpoint;
    std::string BucketName;
    std::string PhotoFolder;
    std::string LogLevel;
    std::string HostURL;

    std::string GetAccessKeyID() const override { return AccessKeyID; }
    std::string GetAccessKeySecret() const override { return AccessKeySecret; }
    std::string GetEndpoint() const override { return Endpoint; }
    std::string GetBucketName() const override { return BucketName; }
    std::string GetPhotoFolder() const { return PhotoFolder; }
    std::string GetLogLevel() const { return LogLevel; }
    std::string GetHostURL() const override { return HostURL; }
};

// Who may do what, beyond the fixed role guards.
struct AuthRules {
    // The roles the till's routes admit (taking orders and payments, reading receipts and what a
    // till shows); every other guarded route keeps its own guard. Read once, when routes are made.
    std::vector<std::string> TillRoles{"admin", "manager"};
    // Failed logins within the window before further attempts are refused (429): per e-mail and
    // client address (also the current-password check per user and address), and per address.
    int64_t LoginFailuresPerAccount = 5;
    int64_t LoginFailuresPerAddress = 300;
    int64_t LoginFailureWindowInSecond = 900;
};

class AuthConfig {
public:
    AuthConfig(std::string secret, int expires_ttl) : secret_(std::move(secret)), ttl_(expires_ttl) {}
    const std::string& AccessTokenSecret() const { return secret_; }
    TimePoint AccessTokenExpiresDate() const { return json::Now() + std::chrono::minutes(ttl_); }

private:
    std::string secret_;
    int ttl_;
};

struct Config {
    Server server;
    Database database;
    Replica replica;
    Jwt jwt;
    Log log;
    S3Config s3;
    Metrics metrics;
    Webhooks webhooks;
    AuthRules auth_rules;  // the `auth` section
    // Keys in the file that nothing reads (a typo, or a key of another version), as section.key;
    // the server names each in a warning at start-up and otherwise ignores them.
    std::vector<std::string> unknown_keys;

    AuthConfig Auth() const { return AuthConfig(jwt.token.Secret, jwt.token.ExpiresTTL); }
    const std::string& LogLevel() const { return log.LogLevel; }
    const std::string& LogFormat() const { return log.LogFormat; }
    std::string Port() const { return "4000"; }
};

// "local", "development" or "production"; anything else is "development".
std::string EnvMode(const char* env_value);

// Reads infra/<mode>.yaml, .yml or bare name under `dir`. Errors carry the reader's reason;
// the kind is told apart by the message prefix the caller adds.
enum class LoadFailure { None, Read, Unmarshal };
struct LoadError {
    LoadFailure kind = LoadFailure::None;
    std::string reason;
};
std::expected<Config, LoadError> LoadFrom(std::string_view dir, std::string_view mode);
std::expected<Config, LoadError> ParseYaml(std::string_view text);

// The process configuration, read once from the working directory using ENV_MODE.
// A failure stops the process with exit status 2.
const Config& LoadConfig();

}  // namespace pos::config
