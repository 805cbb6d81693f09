/*
 * Checks how configuration text becomes a Config, and which file that text comes from. EnvMode
 * turns a raw setting into a mode name, LoadFrom finds that mode's file under infra, and ParseYaml
 * is called directly where no file is needed. Both loaders give either a Config or an error with a
 * kind and a reason. Two tests also read the repository's own mode files, so an edit to those, or
 * to scripts/run, can fail here with no change to the parser.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_env.hpp"

using namespace pos::config;

// The match is exact and case-sensitive: "Production" and the unknown "staging" both end up as
// development, as do a null pointer and an empty string.
TEST(ConfigTest, EnvModeFallsBackToDevelopment) {
    struct Case {
        const char* value;
        const char* want;
    } cases[] = {{nullptr, "development"},      {"", "development"}, {"Production", "development"},
                 {"staging", "development"},    {"local", "local"},  {"production", "production"},
                 {"development", "development"}};
    for (const auto& c : cases) EXPECT_EQ(EnvMode(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST(ConfigTest, ParsesKeysCaseInsensitivelyAndConvertsLeniently) {
    auto c = ParseYaml(R"(
Server:
  PORT: 8080
postgresql:
  host: db.local
  port: 5432
  DB: pos
  username: app
  password: s3cret
  ssl-mode: disable
  debug: true
  max-idle-connections-in-second: "5"
  max-open-connections-in-second: 20
  connection-max-life-time-in-second: 3600
jwt:
  token:
    expires-ttl: 60
    secret: abc
log:
  log_format: JSON
  log_level: warn
s3:
  host_url: http://cdn/x
)");
    ASSERT_TRUE(c.has_value()) << c.error().reason;
    // Leniency works both ways: an unquoted 8080 is read into a text field, and the quoted "5"
    // below into a number.
    EXPECT_EQ(c->server.Port, "8080");
    EXPECT_EQ(c->Port(), "4000");  // the configured port is never used
    EXPECT_EQ(c->database.Port, "5432");
    EXPECT_TRUE(c->database.Debug);
    EXPECT_EQ(c->database.MaxIdleConnectionsInSecond, 5);
    EXPECT_EQ(c->database.MaxOpenConnectionsInSecond, 20);
    EXPECT_EQ(c->database.ConnectionMaxLifetime(), std::chrono::seconds(3600));
    EXPECT_EQ(c->Auth().AccessTokenSecret(), "abc");
    // Only keys ignore case; a value keeps the case it was written in.
    EXPECT_EQ(c->LogFormat(), "JSON");
    EXPECT_EQ(c->LogLevel(), "warn");
    EXPECT_EQ(c->s3.GetHostURL(), "http://cdn/x");
    // The keys DB, username and ssl-mode turn into dbname, user and sslmode. TimeZone=UTC is added
    // although no key sets it.
    EXPECT_EQ(c->database.DSN(),
              "host=db.local port=5432 dbname=pos user=app password=s3cret sslmode=disable TimeZone=UTC");
}

TEST(ConfigTest, MissingKeysStayEmptyAndBadNumbersFailToUnmarshal) {
    auto empty = ParseYaml("log:\n  log_level: info\n");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->database.Host, "");
    EXPECT_EQ(empty->database.MaxOpenConnectionsInSecond, 0);

    auto bad = ParseYaml("postgresql:\n  max-open-connections-in-second: lots\n");
    ASSERT_FALSE(bad.has_value());
    // The kind tells a value that cannot be converted from a file that cannot be read, which gives
    // LoadFailure::Read.
    EXPECT_EQ(bad.error().kind, LoadFailure::Unmarshal);
    EXPECT_NE(bad.error().reason.find("max-open-connections-in-second"), std::string::npos);
}

// A key nothing reads is named, so a misspelt one cannot pass silently; keys are matched without
// regard to case, as they are read.
TEST(ConfigTest, NamesTheKeysNothingReads) {
    auto c = ParseYaml(R"(
Server:
  PORT: 8080
  prot: 1
postgresql:
  HOST: db
  statment-timeout-in-millisecond: 5
jwt:
  token:
    secret: x
    expiry: 3
  extra: 1
surver:
  port: 1
)");
    ASSERT_TRUE(c.has_value()) << c.error().reason;
    EXPECT_EQ(c->database.Host, "db");
    // Names are full dotted paths in lower case, in alphabetical order rather than the order of
    // the text. An unknown section is reported once by its own name, so surver is listed and
    // surver.port is not.
    EXPECT_EQ(c->unknown_keys, (std::vector<std::string>{"jwt.extra", "jwt.token.expiry",
                                                         "postgresql.statment-timeout-in-millisecond",
                                                         "server.prot", "surver"}));
    // Every key the mode files set is one the server reads.
    for (const char* mode : {"local", "development", "production"}) {
        auto file = LoadFrom(pos::testing::SourceDir(), mode);
        ASSERT_TRUE(file.has_value()) << mode << ": " << file.error().reason;
        // The streamed front() is reached only when the check fails, and then the list has an
        // entry.
        EXPECT_TRUE(file->unknown_keys.empty()) << mode << ": " << file->unknown_keys.front();
    }
}

// The files are written from the lowest precedence to the highest and left in place, so each new
// one has to win over those already there.
TEST(ConfigTest, SearchesYamlThenYmlThenBareName) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("pos-config-" + std::to_string(::getpid()));
    fs::create_directories(dir / "infra");
    auto write = [&](const std::string& name, const std::string& host) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before LoadFrom reads it.
        std::ofstream(dir / "infra" / name) << "postgresql:\n  host: " << host << "\n";
    };
    write("local", "bare");
    EXPECT_EQ(LoadFrom(dir.string(), "local")->database.Host, "bare");
    write("local.yml", "yml");
    EXPECT_EQ(LoadFrom(dir.string(), "local")->database.Host, "yml");
    write("local.yaml", "yaml");
    EXPECT_EQ(LoadFrom(dir.string(), "local")->database.Host, "yaml");

    // The directory holds files for local only, so no name tried for production exists.
    auto missing = LoadFrom(dir.string(), "production");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, LoadFailure::Read);
    EXPECT_NE(missing.error().reason.find("infra/production"), std::string::npos);
    EXPECT_NE(missing.error().reason.find(dir.string()), std::string::npos);
    fs::remove_all(dir);
}

// A fixed port inside the ephemeral range can be taken by an outgoing connection (the server's
// own, reconnecting while PostgreSQL is down), which then keeps PostgreSQL from starting.
TEST(ConfigTest, LocalStackPortsAreBelowTheEphemeralRange) {
    const char* dir = std::getenv("POS_TEST_SOURCE_DIR");
    if (!dir)
        GTEST_SKIP() << pos::testing::kSkipMarker << "POS_TEST_SOURCE_DIR is not set (scripts/test sets it)";
    auto local = pos::config::LoadFrom(dir, "local");
    ASSERT_TRUE(local.has_value()) << local.error().reason;
    std::ifstream run(std::string(dir) + "/scripts/run");
    std::string line, pg_port, s3_port;
    // The script is read as text, not run. Both prefixes are 8 characters long, so substr(8)
    // leaves what follows the equals sign. An assignment that no longer starts its line leaves its
    // string empty, and std::stoi below then throws and fails the test.
    while (std::getline(run, line)) {
        if (line.starts_with("PG_PORT=")) pg_port = line.substr(8);
        if (line.starts_with("S3_PORT=")) s3_port = line.substr(8);
    }
    EXPECT_EQ(local->database.Port, pg_port);
    EXPECT_EQ(local->s3.Endpoint, "http://127.0.0.1:" + s3_port);
    // Linux hands out ephemeral ports from 32768 by default.
    for (const std::string& port : {pg_port, s3_port}) EXPECT_LT(std::stoi(port), 32768) << port;
}

TEST(ConfigTest, ListenAddressAndReplicaSection) {
    auto defaults = ParseYaml("postgresql:\n  host: a,b,c\n");
    ASSERT_TRUE(defaults.has_value()) << defaults.error().reason;
    EXPECT_EQ(defaults->server.ListenAddress, "[::]:4000");
    EXPECT_FALSE(defaults->replica.Enabled());
    EXPECT_EQ(defaults->replica.MaxLagInSecond, 10);
    // Several hosts, and new connections only to the one that takes writes.
    EXPECT_NE(defaults->database.ConnInfo().find("host=a,b,c "), std::string::npos);
    EXPECT_NE(defaults->database.ConnInfo().find(" target_session_attrs=read-write"), std::string::npos);

    auto c = ParseYaml(R"(server:
  listen-address: 127.0.0.1:4100
postgresql-replica:
  host: standby.local
  port: "5433"
  max-lag-in-second: 3
)");
    ASSERT_TRUE(c.has_value()) << c.error().reason;
    EXPECT_EQ(c->server.ListenAddress, "127.0.0.1:4100");
    EXPECT_TRUE(c->replica.Enabled());
    EXPECT_EQ(c->replica.MaxLagInSecond, 3);
    EXPECT_EQ(c->replica.database.Port, "5433");
    // libpq then accepts only a server in standby mode, the opposite of the main database's
    // read-write.
    EXPECT_NE(c->replica.database.ConnInfo().find(" target_session_attrs=standby"), std::string::npos);

    // An address without a port is refused while parsing, before anything tries to listen on it.
    auto bad = ParseYaml("server:\n  listen-address: nowhere\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().reason.find("listen-address"), std::string::npos);
}
