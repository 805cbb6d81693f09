// The limits on waiting: read from the YAML keys, with defaults when a key is absent, and
// carried into the connection string the server's pool connects with.
#include <gtest/gtest.h>

#include "config/config.hpp"

using namespace pos::config;

// Both documents go through one table, so a key that never reaches its getter and a default that
// has changed show up in the same checks.
TEST(ConfigLimitsTest, KeysSetTheLimitsAndAbsentKeysKeepTheDefaults) {
    auto set = ParseYaml(R"(
server:
  request-timeout-in-millisecond: 900
postgresql:
  host: db
  connect-timeout-in-second: 3
  statement-timeout-in-millisecond: 250
  acquire-timeout-in-millisecond: 400
  keepalives-idle-in-second: 7
  keepalives-interval-in-second: 2
  keepalives-count: 4
)");
    auto absent = ParseYaml("postgresql:\n  host: db\n");
    // Both results are checked with ASSERT because the table below dereferences them, which is
    // undefined for a result that holds an error.
    ASSERT_TRUE(set.has_value()) << set.error().reason;
    ASSERT_TRUE(absent.has_value()) << absent.error().reason;
    struct Case {
        const char* name;
        // Refers into set or absent, so those two have to outlive the table.
        const Config& config;
        int64_t request_ms, connect_s, statement_ms, acquire_ms;
        const char* conn_tail;
    } cases[] = {
        {"set", *set, 900, 3, 250, 400,
         " connect_timeout=3 keepalives=1 keepalives_idle=7 keepalives_interval=2 keepalives_count=4 "
         "statement_timeout=250 target_session_attrs=read-write"},
        {"absent", *absent, 12000, 5, 10000, 5000,
         " connect_timeout=5 keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3 "
         "statement_timeout=10000 target_session_attrs=read-write"},
    };
    for (const auto& c : cases) {
        const auto& d = c.config.database;
        EXPECT_EQ(c.config.server.RequestTimeout().count(), c.request_ms) << c.name;
        EXPECT_EQ(d.ConnectTimeoutInSecond, c.connect_s) << c.name;
        EXPECT_EQ(d.StatementTimeout().count(), c.statement_ms) << c.name;
        EXPECT_EQ(d.AcquireTimeout().count(), c.acquire_ms) << c.name;
        // Equality pins the whole string: the options follow DSN() in exactly this order, and the
        // leading space keeps the first one apart from it. connect_timeout is in seconds and
        // statement_timeout in milliseconds, so 3 and 250 go over unscaled. The acquire limit (400
        // or 5000) does not appear in the string.
        EXPECT_EQ(d.ConnInfo(), d.DSN() + c.conn_tail) << c.name;
    }
}

TEST(ConfigLimitsTest, ServerLimitsHaveKeysAndDefaults) {
    auto set = ParseYaml(R"(
server:
  body-limit-in-byte: 2048
  upload-body-limit-in-byte: 4096
  max-connections: 12
  max-connections-per-address: 3
  trusted-proxies: [10.0.0.5, "fd00::/8", 192.168.0.0/16]
  idempotency-key-ttl-in-second: 3600
  idempotency-purge-interval-in-second: 5
s3:
  upload-timeout-in-millisecond: 1500
  orphan-sweep-interval-in-second: 2
  orphan-retention-in-second: 30
)");
    // Has a server section without the limits and no s3 section at all, so the defaults are
    // checked for both ways a key can be absent.
    auto absent = ParseYaml("server:\n  port: 4000\n");
    ASSERT_TRUE(set.has_value()) << set.error().reason;
    ASSERT_TRUE(absent.has_value()) << absent.error().reason;
    EXPECT_EQ(set->server.BodyLimitInByte, 2048);
    EXPECT_EQ(set->server.UploadBodyLimitInByte, 4096);
    EXPECT_EQ(set->server.MaxConnections, 12);
    EXPECT_EQ(absent->server.BodyLimitInByte, 1 << 20);
    // 10 MiB plus 256 KiB: 10485760 + 262144 = 10747904 bytes.
    EXPECT_EQ(absent->server.UploadBodyLimitInByte, (10 << 20) + (256 << 10));
    EXPECT_EQ(absent->server.MaxConnections, 10000);
    EXPECT_EQ(set->server.IdempotencyKeyTtlInSecond, 3600);
    EXPECT_EQ(set->server.IdempotencyPurgeIntervalInSecond, 5);
    EXPECT_EQ(absent->server.IdempotencyKeyTtlInSecond, 86400);  // a day
    EXPECT_EQ(absent->server.IdempotencyPurgeIntervalInSecond, 60);
    EXPECT_EQ(set->server.MaxConnectionsPerAddress, 3);
    EXPECT_EQ(absent->server.MaxConnectionsPerAddress, 1000);
    // Entries keep their order and their text, quoted or not; a range keeps its suffix.
    EXPECT_EQ(set->server.TrustedProxies,
              (std::vector<std::string>{"10.0.0.5", "fd00::/8", "192.168.0.0/16"}));
    EXPECT_TRUE(absent->server.TrustedProxies.empty());
    EXPECT_EQ(set->s3.UploadTimeoutInMillisecond, 1500);
    EXPECT_EQ(set->s3.OrphanSweepIntervalInSecond, 2);
    EXPECT_EQ(set->s3.OrphanRetentionInSecond, 30);
    EXPECT_EQ(absent->s3.UploadTimeoutInMillisecond, 8000);
    EXPECT_EQ(absent->s3.OrphanSweepIntervalInSecond, 60);
    EXPECT_EQ(absent->s3.OrphanRetentionInSecond, 86400);

    // One text with commas works too; anything but an address or a range is refused at start-up.
    auto one = ParseYaml("server:\n  trusted-proxies: \"10.1.2.3, ::1\"\n");
    ASSERT_TRUE(one.has_value());
    // The text is split at the comma and the space after it is dropped.
    EXPECT_EQ(one->server.TrustedProxies, (std::vector<std::string>{"10.1.2.3", "::1"}));
    // Each entry fails in its own way: a host name, an IPv4 prefix over 32, a slash with no length
    // after it, an IPv6 prefix over 128, and an address of three parts.
    for (const char* bad : {"lb.internal", "10.0.0.0/33", "10.0.0.1/", "::1/129", "10.0.0"}) {
        auto r = ParseYaml(std::string("server:\n  trusted-proxies: [\"") + bad + "\"]\n");
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_NE(r.error().reason.find("trusted-proxies"), std::string::npos) << r.error().reason;
    }
}
