/*
 * Finds the configuration file for the current mode, decodes it over the built-in defaults and
 * refuses values the server could not run with. LoadConfig does this once per process through
 * LoadFrom, which picks the file, and ParseYaml, which reads it with a Decoder. The Decoder keeps
 * the first failure and notes which keys were asked for, so ParseYaml can go through all the
 * settings, look at the error once at the end and then list the keys that nothing read. The small
 * parsers for addresses, ranges and retry schedules report bad input through their return value,
 * and ParseYaml words the error.
 */
#include "config/config.hpp"

#include <arpa/inet.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "http/api_version.hpp"
#include "logger/logger.hpp"

namespace pos::config {
namespace {

bool KeyEquals(const std::string& a, std::string_view b) {
    // Checked first, so the loop can index both texts with one counter.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Child of a mapping by key, ignoring letter case; a later duplicate wins as with map decoding.
YAML::Node Child(const YAML::Node& node, std::string_view key) {
    // A default node is null, so an absent key looks to callers like a key with a null value, and
    // both keep the default.
    YAML::Node found;
    if (!node || !node.IsMap()) return found;
    for (const auto& kv : node) {
        if (kv.first.IsScalar() && KeyEquals(kv.first.Scalar(), key)) found = kv.second;
    }
    return found;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads typed values out of the YAML tree. The read methods leave `out` alone when the key is
// absent or null, which is how the defaults already in Config survive. A value of the wrong kind
// goes to Fail and decoding carries on, so `error` has to be checked before the result is used.
struct Decoder {
    std::string error;

    // Every mapping decoded, with the keys read from it (lower case), so that the keys nothing
    // reads can be named afterwards.
    struct Seen {
        YAML::Node node;
        std::string path;
        std::vector<std::string> read;
    };
    std::vector<Seen> seen;

    Seen* Find(const YAML::Node& node) {
        for (auto& s : seen)
            if (s.node.is(node)) return &s;
        return nullptr;
    }
    void Track(const YAML::Node& node, std::string path) { seen.push_back({node, std::move(path), {}}); }
    YAML::Node Get(const YAML::Node& parent, std::string_view key) {
        // The key is noted even when the section lacks it or its value turns out wrong. Reads have
        // to pass through here and not call Child directly, or Unread would report a known key as
        // unknown.
        if (Seen* s = Find(parent)) s->read.push_back(Lower(key));
        return Child(parent, key);
    }
    // The keys of the decoded mappings that nothing read, as section.key (sections as read).
    std::vector<std::string> Unread() const {
        std::vector<std::string> out;
        // Only tracked mappings are searched. A misspelt key "prot" in "server" comes out as
        // "server.prot", while an unknown section is named by itself, without the keys inside it.
        for (const auto& s : seen) {
            for (const auto& kv : s.node) {
                std::string key = kv.first.IsScalar() ? kv.first.Scalar() : "?";
                if (std::find(s.read.begin(), s.read.end(), Lower(key)) != s.read.end()) continue;
                out.push_back(s.path.empty() ? key : s.path + "." + key);
            }
        }
        // Sorted, so the list does not depend on the order of the file.
        std::sort(out.begin(), out.end());
        return out;
    }

    void Text(const YAML::Node& parent, std::string_view key, std::string& out) {
        auto n = Get(parent, key);
        if (!n || n.IsNull()) return;
        if (!n.IsScalar()) {
            Fail(key, "expected a text value");
            return;
        }
        out = n.Scalar();
    }
    template <class Int>
    void Integer(const YAML::Node& parent, std::string_view key, Int& out) {
        auto n = Get(parent, key);
        if (!n || n.IsNull()) return;
        if (!n.IsScalar()) {
            Fail(key, "expected an integer");
            return;
        }
        const std::string& s = n.Scalar();
        // Reached for a quoted empty text only, since a key with nothing after it is null and has
        // already returned.
        if (s.empty()) {
            out = 0;
            return;
        }
        if (s == "true" || s == "false") {
            out = s == "true" ? 1 : 0;
            return;
        }
        try {
            size_t used = 0;
            // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. stoll stops at
            // the first character it cannot use, so `used` is compared with the length: "30s" uses
            // 2 of 3 characters and is refused. Text with no number, or one too large for long
            // long, throws by itself and ends in the same message.
            long long v = std::stoll(s, &used, 0);
            if (used != s.size()) throw std::invalid_argument(s);
            out = static_cast<Int>(v);
        } catch (const std::exception&) {
            Fail(key, fmt::format("cannot parse '{}' as int", s));
        }
    }
    void Boolean(const YAML::Node& parent, std::string_view key, bool& out) {
        auto n = Get(parent, key);
        if (!n || n.IsNull()) return;
        if (!n.IsScalar()) {
            Fail(key, "expected a boolean");
            return;
        }
        // A lower-case copy is compared, while the error below quotes the value as it was written.
        // An empty text means false here, unlike null, which keeps the default.
        std::string s = n.Scalar();
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (s == "true" || s == "yes" || s == "on" || s == "1" || s == "t") {
            out = true;
        } else if (s == "false" || s == "no" || s == "off" || s == "0" || s == "f" || s.empty()) {
            out = false;
        } else {
            Fail(key, fmt::format("cannot parse '{}' as bool", n.Scalar()));
        }
    }
    // A list of text values; absent or null keeps `out`.
    void TextList(const YAML::Node& parent, std::string_view key, std::vector<std::string>& out) {
        auto n = Get(parent, key);
        if (!n || n.IsNull()) return;
        if (!n.IsSequence()) {
            Fail(key, "expected a list");
            return;
        }
        // Gathered aside first, so a list with a bad item leaves `out` as it was. An empty list is
        // valid and replaces the default with nothing.
        std::vector<std::string> values;
        for (const auto& item : n) {
            if (!item.IsScalar()) {
                Fail(key, "expected a list of text values");
                return;
            }
            values.push_back(item.Scalar());
        }
        out = std::move(values);
    }
    // A sequence of texts, or one text of items separated by commas or spaces.
    void List(const YAML::Node& parent, std::string_view key, std::vector<std::string>& out) {
        auto n = Get(parent, key);
        if (!n || n.IsNull()) return;
        // A value in the file replaces the default list; it is not added to it.
        out.clear();
        if (n.IsScalar()) {
            std::string item;
            // The added comma ends the last item like the others. For "a, b" the first comma
            // stores "a", the space finds no item to store, and the added comma stores "b".
            for (char c : n.Scalar() + ",") {
                if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
                    if (!item.empty()) out.push_back(std::move(item));
                    // The item was moved from when it was stored; clear() brings it back to a
                    // known empty state.
                    item.clear();
                } else {
                    item.push_back(c);
                }
            }
            return;
        }
        if (!n.IsSequence()) {
            Fail(key, "expected a list");
            return;
        }
        for (const auto& item : n) {
            if (!item.IsScalar()) {
                Fail(key, "expected a list of text values");
                return;
            }
            out.push_back(item.Scalar());
        }
    }
    void Section(const YAML::Node& parent, std::string_view key, YAML::Node& out) {
        auto n = Get(parent, key);
        if (!n || n.IsNull()) return;
        if (!n.IsMap()) {
            Fail(key, "expected a map");
            return;
        }
        // Nested sections get the path of their parent: "token" inside "jwt" is tracked as
        // "jwt.token", while a section of the root, whose path is empty, keeps its bare name. The
        // path is complete before Track adds an entry, which could move the one `owner` points to.
        const Seen* owner = Find(parent);
        Track(n, owner && !owner->path.empty() ? owner->path + "." + std::string(key) : std::string(key));
        out = n;
    }
    void Fail(std::string_view key, std::string_view why) {
        // Only the first failure is kept, which is why the count in the message is fixed at 1.
        if (error.empty()) error = fmt::format("1 error(s) decoding:\n\n* '{}' {}", key, why);
    }
};

}  // namespace

// Splits the text at commas and trims spaces, so "1000, 5000" gives 1000 ms and 5000 ms. One item
// that is empty, negative or not a whole number voids the entire schedule and gives an empty list,
// which ParseYaml treats as an error. A comma at the very end is accepted, because nothing is left
// to read after it.
std::vector<std::chrono::milliseconds> Webhooks::RetrySchedule() const {
    std::vector<std::chrono::milliseconds> out;
    std::string_view rest = RetryScheduleInMillisecond;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        int64_t v = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
        // from_chars stops at the first character that is no digit, so `end` must have reached the
        // end of the item: "10s" is refused.
        if (ec != std::errc{} || end != item.data() + item.size() || v < 0) return {};
        out.emplace_back(v);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// The result holds the password in clear text, so it must be kept out of logs and error messages.
std::string Database::DSN() const {
    return fmt::format("host={} port={} dbname={} user={} password={} sslmode={} TimeZone=UTC", Host, Port,
                       DB, Username, Password, SslMode);
}

// Extends DSN() with connection settings. A connect timeout or keepalive value of zero or less is
// left out, which leaves that setting to the client library's or the system's default.
std::string Database::ConnInfo() const {
    std::string out = DSN();
    if (ConnectTimeoutInSecond > 0) out += fmt::format(" connect_timeout={}", ConnectTimeoutInSecond);
    out += " keepalives=1";
    if (KeepalivesIdleInSecond > 0) out += fmt::format(" keepalives_idle={}", KeepalivesIdleInSecond);
    if (KeepalivesIntervalInSecond > 0)
        out += fmt::format(" keepalives_interval={}", KeepalivesIntervalInSecond);
    if (KeepalivesCount > 0) out += fmt::format(" keepalives_count={}", KeepalivesCount);
    // Milliseconds, set at connection start-up: no statement waits longer on the server.
    out += fmt::format(" statement_timeout={}", std::max<int64_t>(StatementTimeoutInMillisecond, 0));
    // Not read from the file: ParseYaml sets it, differently for the primary and the replica.
    if (!TargetSessionAttrs.empty()) out += fmt::format(" target_session_attrs={}", TargetSessionAttrs);
    return out;
}

std::optional<HostPort> ParseHostPort(std::string_view address) {
    std::string_view host, port;
    if (address.starts_with('[')) {
        auto close = address.find(']');
        // substr gives an empty text when nothing follows the bracket, so "[::1]" without a port
        // is refused here. For "[::1]:9090" the bracket closes at index 4, the host is the 3
        // characters from index 1, and the port starts at index 6.
        if (close == std::string_view::npos || address.substr(close + 1, 1) != ":") return std::nullopt;
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        auto colon = address.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return std::nullopt;  // IPv6 needs brackets
    }
    // Wider than a port, so that 70000 is read as it is and then refused, not wrapped to a smaller
    // number. Being unsigned, it also makes from_chars refuse a minus sign. The host is only
    // checked for being there; nothing resolves it.
    unsigned value = 0;
    auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    if (host.empty() || port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() ||
        value > 65535)
        return std::nullopt;
    return HostPort{std::string(host), static_cast<uint16_t>(value)};
}

bool ValidAddressRange(std::string_view text) {
    auto slash = text.find('/');
    // A copy, because inet_pton needs a text that ends in a zero byte. Without a slash it takes
    // the whole input.
    std::string address(text.substr(0, slash));
    unsigned char bytes[16];
    int bits = 0;
    if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        bits = 32;
    } else if (::inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
        bits = 128;
    } else {
        return false;
    }
    if (slash == std::string_view::npos) return true;
    auto prefix = text.substr(slash + 1);
    int value = -1;
    auto r = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    return !prefix.empty() && r.ec == std::errc() && r.ptr == prefix.data() + prefix.size() && value >= 0 &&
           value <= bits;
}

std::string EnvMode(const char* env_value) {
    // An unset variable arrives as null. The comparison is exact, so "Production" counts as
    // unknown and falls back to development.
    std::string_view v = env_value ? env_value : "";
    if (v == "local" || v == "development" || v == "production") return std::string(v);
    return "development";
}

// Works in a fixed order: parse the text, open the sections, read and check the values, and report
// the unread keys last. Text that is not YAML gives LoadFailure::Read; wrong structure or values
// give LoadFailure::Unmarshal. LoadConfig words its message by that difference.
std::expected<Config, LoadError> ParseYaml(std::string_view text) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        return std::unexpected(
            LoadError{LoadFailure::Read, fmt::format("While parsing config: {}", e.what())});
    }
    Config c;
    // An empty file is valid and returns the defaults at once, before any of the checks below.
    if (!root || root.IsNull()) return c;
    if (!root.IsMap())
        return std::unexpected(
            LoadError{LoadFailure::Unmarshal, "1 error(s) decoding:\n\n* '' expected a map"});

    Decoder d;
    // The root has to be tracked like a section, or misspelt section names would go unnoticed. Its
    // empty path leaves its keys without a prefix.
    d.Track(root, "");
    YAML::Node server, pg, replica, jwt, token, log, s3, metrics, webhooks, auth;
    d.Section(root, "server", server);
    d.Section(root, "postgresql", pg);
    d.Section(root, "postgresql-replica", replica);
    d.Section(root, "jwt", jwt);
    // Read from `jwt`, so it has to come after the line that opens that section.
    d.Section(jwt, "token", token);
    d.Section(root, "log", log);
    d.Section(root, "s3", s3);
    d.Section(root, "metrics", metrics);
    d.Section(root, "webhooks", webhooks);
    d.Section(root, "auth", auth);

    d.Text(server, "port", c.server.Port);
    d.Text(server, "listen-address", c.server.ListenAddress);
    // Checks the value in force, whether it came from the file or is the default.
    if (!ParseHostPort(c.server.ListenAddress))
        d.Fail("listen-address", fmt::format("cannot parse '{}' as host:port", c.server.ListenAddress));
    d.Text(server, "common-url", c.server.BaseUrl);
    d.Text(server, "local-url", c.server.LocalUrl);
    d.Integer(server, "request-timeout-in-millisecond", c.server.RequestTimeoutInMillisecond);
    d.Integer(server, "io-threads", c.server.IoThreads);
    d.Integer(server, "body-limit-in-byte", c.server.BodyLimitInByte);
    d.Integer(server, "upload-body-limit-in-byte", c.server.UploadBodyLimitInByte);
    d.Integer(server, "max-connections", c.server.MaxConnections);
    d.Integer(server, "max-connections-per-address", c.server.MaxConnectionsPerAddress);
    d.List(server, "trusted-proxies", c.server.TrustedProxies);
    for (const auto& proxy : c.server.TrustedProxies)
        if (!ValidAddressRange(proxy))
            d.Fail("trusted-proxies",
                   fmt::format("cannot parse '{}' as an address or address/prefix", proxy));
    d.Integer(server, "idempotency-key-ttl-in-second", c.server.IdempotencyKeyTtlInSecond);
    d.Integer(server, "idempotency-purge-interval-in-second", c.server.IdempotencyPurgeIntervalInSecond);
    d.Text(server, "default-api-version", c.server.DefaultApiVersion);
    // The versions in the message are fixed text, so they have to be changed together with what
    // ParseApiVersion accepts.
    if (!http::ParseApiVersion(c.server.DefaultApiVersion))
        d.Fail("default-api-version", fmt::format("'{}' is not a version this server answers (2026-12-21, "
                                                  "2027-01-01)",
                                                  c.server.DefaultApiVersion));
    d.List(server, "cors-allowed-origins", c.server.CorsAllowedOrigins);
    // Browsers send an origin without a trailing slash, so an entry that ends in one would not
    // equal what they send. The wildcard "*" is refused as well, since it has no "://".
    for (const auto& origin : c.server.CorsAllowedOrigins)
        if (origin.empty() || origin.find("://") == std::string::npos || origin.back() == '/')
            d.Fail("cors-allowed-origins",
                   fmt::format("'{}' is not an origin (scheme://host[:port], no path)", origin));

    // Shared by the primary and the replica, so both sections take the same keys. A key missing
    // from the replica's section keeps the replica's own default; it does not take over the
    // primary's value.
    auto database = [&d](const YAML::Node& section, Database& db) {
        d.Text(section, "host", db.Host);
        d.Text(section, "port", db.Port);
        d.Text(section, "db", db.DB);
        d.Text(section, "driver", db.Driver);
        d.Text(section, "username", db.Username);
        d.Text(section, "password", db.Password);
        d.Text(section, "ssl-mode", db.SslMode);
        d.Boolean(section, "debug", db.Debug);
        d.Integer(section, "max-idle-connections-in-second", db.MaxIdleConnectionsInSecond);
        d.Integer(section, "max-open-connections-in-second", db.MaxOpenConnectionsInSecond);
        d.Integer(section, "connection-max-life-time-in-second", db.ConnectionMaxLifetimeInSecond);
        d.Integer(section, "connect-timeout-in-second", db.ConnectTimeoutInSecond);
        d.Integer(section, "statement-timeout-in-millisecond", db.StatementTimeoutInMillisecond);
        d.Integer(section, "acquire-timeout-in-millisecond", db.AcquireTimeoutInMillisecond);
        d.Integer(section, "keepalives-idle-in-second", db.KeepalivesIdleInSecond);
        d.Integer(section, "keepalives-interval-in-second", db.KeepalivesIntervalInSecond);
        d.Integer(section, "keepalives-count", db.KeepalivesCount);
    };
    database(pg, c.database);
    c.database.TargetSessionAttrs = "read-write";  // after a failover, new connections find the new primary
    database(replica, c.replica.database);
    d.Integer(replica, "max-lag-in-second", c.replica.MaxLagInSecond);
    // Asks for a server in standby mode, so a replica that has been promoted to primary no longer
    // satisfies new connections.
    c.replica.database.TargetSessionAttrs = "standby";

    d.Integer(token, "expires-ttl", c.jwt.token.ExpiresTTL);
    d.Text(token, "secret", c.jwt.token.Secret);

    d.Text(log, "log_format", c.log.LogFormat);
    d.Text(log, "log_level", c.log.LogLevel);

    auto& s = c.s3;
    d.Text(s3, "access_key_id", s.AccessKeyID);
    d.Text(s3, "access_key_secret", s.AccessKeySecret);
    d.Text(s3, "endpoint", s.Endpoint);
    d.Text(s3, "bucket_name", s.BucketName);
    d.Text(s3, "photo_folder", s.PhotoFolder);
    d.Text(s3, "log_level", s.LogLevel);
    d.Text(s3, "host_url", s.HostURL);
    d.Integer(s3, "upload-timeout-in-millisecond", s.UploadTimeoutInMillisecond);
    d.Integer(s3, "orphan-sweep-interval-in-second", s.OrphanSweepIntervalInSecond);
    d.Integer(s3, "orphan-retention-in-second", s.OrphanRetentionInSecond);

    d.Text(metrics, "listen-address", c.metrics.ListenAddress);
    // Checked only when the listener is enabled, so leaving metrics off needs no address.
    if (c.metrics.Enabled() && !ParseHostPort(c.metrics.ListenAddress))
        d.Fail("listen-address", fmt::format("cannot parse '{}' as host:port", c.metrics.ListenAddress));

    auto& wh = c.webhooks;
    d.Text(webhooks, "secret-key", wh.SecretKey);
    d.Boolean(webhooks, "allow-private-targets", wh.AllowPrivateTargets);
    d.Integer(webhooks, "timeout-in-millisecond", wh.TimeoutInMillisecond);
    d.Text(webhooks, "retry-schedule-in-millisecond", wh.RetryScheduleInMillisecond);
    d.Integer(webhooks, "retry-window-in-second", wh.RetryWindowInSecond);
    d.Integer(webhooks, "max-concurrency", wh.MaxConcurrency);
    d.Integer(webhooks, "max-concurrency-per-subscription", wh.MaxConcurrencyPerSubscription);
    d.Integer(webhooks, "lease-in-second", wh.LeaseInSecond);
    d.Integer(webhooks, "poll-interval-in-millisecond", wh.PollIntervalInMillisecond);
    d.Boolean(webhooks, "deliver", wh.Deliver);
    // RetrySchedule gives an empty list both for text it cannot read and for an empty text, so at
    // least one delay is required.
    if (wh.RetrySchedule().empty())
        d.Fail("retry-schedule-in-millisecond",
               fmt::format("cannot parse '{}' as a list of milliseconds", wh.RetryScheduleInMillisecond));
    if (wh.TimeoutInMillisecond <= 0 || wh.MaxConcurrency <= 0 || wh.MaxConcurrencyPerSubscription <= 0 ||
        wh.PollIntervalInMillisecond <= 0)
        d.Fail("webhooks", "timeout, concurrency and poll interval must be positive");
    // The lease is in seconds and the timeout in milliseconds. With a timeout of 10000, a lease of
    // 10 is refused because the two are equal, and 11 is the shortest that passes.
    if (wh.LeaseInSecond * 1000 <= wh.TimeoutInMillisecond)
        d.Fail("lease-in-second", "must be longer than the delivery timeout");
    // An empty list in the file replaces the default roles and so reaches the check below; leaving
    // the key out keeps them.
    d.TextList(auth, "till-roles", c.auth_rules.TillRoles);
    // A typo would lock every till out, or let no one in: refused at start-up instead.
    if (c.auth_rules.TillRoles.empty()) d.Fail("till-roles", "must name at least one role");
    // Role names are compared exactly, so "Admin" is refused although keys ignore letter case.
    for (const auto& role : c.auth_rules.TillRoles)
        if (role != "admin" && role != "manager" && role != "cashier" && role != "waiter")
            d.Fail("till-roles", fmt::format("'{}' is not a role (admin, manager, cashier, waiter)", role));

    d.Integer(auth, "login-failures-per-account", c.auth_rules.LoginFailuresPerAccount);
    d.Integer(auth, "login-failures-per-address", c.auth_rules.LoginFailuresPerAddress);
    d.Integer(auth, "login-failure-window-in-second", c.auth_rules.LoginFailureWindowInSecond);
    if (c.auth_rules.LoginFailuresPerAccount <= 0 || c.auth_rules.LoginFailuresPerAddress <= 0 ||
        c.auth_rules.LoginFailureWindowInSecond <= 0)
        d.Fail("auth", "login failure limits and window must be positive");

    if (!d.error.empty()) return std::unexpected(LoadError{LoadFailure::Unmarshal, d.error});
    // Has to follow the last read, or keys still to be read would be listed. Unknown keys do not
    // fail the load; they are handed over in the result.
    c.unknown_keys = d.Unread();
    return c;
}

std::expected<Config, LoadError> LoadFrom(std::string_view dir, std::string_view mode) {
    namespace fs = std::filesystem;
    std::string name = fmt::format("infra/{}", mode);
    fs::path base = fs::path(std::string(dir));
    // The first regular file wins. For mode "local" the order is infra/local.yaml, infra/local.yml
    // and infra/local, and a file that fails to parse ends the search; the next name is not tried.
    for (const char* ext : {".yaml", ".yml", ""}) {
        fs::path p = base / (name + ext);
        // With an error code given, a path that cannot be examined counts as absent and does not
        // throw.
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) continue;
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            return std::unexpected(
                LoadError{LoadFailure::Read, fmt::format("open {}: permission denied", p.string())});
        }
        std::stringstream ss;
        ss << in.rdbuf();
        return ParseYaml(ss.str());
    }
    std::error_code ec;
    std::string abs = fs::absolute(base, ec).lexically_normal().string();
    // Normalizing a directory such as "." leaves a slash at the end, dropped here for the message.
    // The size check keeps the root directory "/" from becoming empty.
    if (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    return std::unexpected(
        LoadError{LoadFailure::Read, fmt::format("Config File \"{}\" Not Found in \"[{}]\"", name, abs)});
}

const Config& LoadConfig() {
    static Config config;
    static std::once_flag once;
    // The first call loads and later ones return the same object, so a change to the file or to
    // ENV_MODE takes effect only after a restart. Threads that call at the same time wait until
    // the load is done. The file is looked up from the working directory.
    std::call_once(once, [] {
        auto loaded = LoadFrom(".", EnvMode(std::getenv("ENV_MODE")));
        if (!loaded) {
            const char* prefix = loaded.error().kind == LoadFailure::Unmarshal
                                     ? "failed to unmarshal config: "
                                     : "failed to read config file: ";
            std::string msg = std::string(prefix) + loaded.error().reason;
            // An abnormal stop, as a panic would be: message on stderr, exit status 2.
            std::string out = "panic: " + msg + "\n";
            (void)!::write(STDERR_FILENO, out.data(), out.size());
            // Ends the process without running destructors or exit handlers, so nothing buffered
            // is flushed; the message above is written directly to the descriptor for that reason.
            std::_Exit(2);
        }
        config = std::move(*loaded);
    });
    return config;
}

}  // namespace pos::config
