// The server binary refusing to start: each failure exits with its status and says why. Runs on
// the machine's own network (it needs the database's password check over TCP) and never listens.
#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/test_env.hpp"

using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

// An empty path makes the test skip before it creates a database.
std::string ServerBin() { return Env("POS_TEST_SERVER_BIN"); }

// A case replaces one value and keeps the defaults for the rest, so its failure can be traced to
// that value.
std::string Yaml(const pos::config::Database& db, const std::string& log_level = "info",
                 const std::string& secret = "process-test-secret") {
    return ServerYaml(db, {.log_level = log_level, .secret = secret});
}

}  // namespace

TEST(Startup, FailuresExitWithTheirStatusAndSayWhy) {
    if (ServerBin().empty()) GTEST_SKIP() << kSkipMarker << "POS_TEST_SERVER_BIN not set";
    FreshDatabase db;
    auto good = db.Config();
    auto wrong_password = good;
    wrong_password.Password = "definitely-wrong";
    struct Case {
        const char* name;
        std::string yaml;
        const char* mode;
        // Status 1 goes with a config that was read but then refused, 2 with one that could not be
        // read or parsed.
        int exit_status;
        const char* message;
    } cases[] = {
        {"wrong database password", Yaml(wrong_password), "local", 1, "password authentication failed"},
        {"unknown log level", Yaml(good, "loud"), "local", 1, "loud"},
        {"empty token secret", Yaml(good, "info", ""), "local", 1, "jwt.token.secret"},
        {"no config file for the mode", Yaml(good), "production", 2, "failed to read config file"},
        {"text where a number belongs", "postgresql:\n  max-open-connections-in-second: many\n", "local", 2,
         "failed to unmarshal config"},
    };
    for (const auto& c : cases) {
        // The mode decides which config the directory holds, while the child runs as local. A
        // config made for "production" is therefore one the child does not find.
        auto dir = MakeConfigDir(c.mode, c.yaml);
        ChildProcess server(ServerBin(), dir, {"ENV_MODE=local"});
        // The wait is bounded: a server that keeps running gives no status, and the ASSERT returns
        // before the empty optional is dereferenced.
        auto status = server.Wait(20s);
        ASSERT_TRUE(status.has_value()) << c.name;
        EXPECT_EQ(*status, c.exit_status) << c.name << "\n" << server.Stderr();
        // Both streams are searched, so the case does not depend on which one carries the message.
        EXPECT_NE((server.Stderr() + server.Stdout()).find(c.message), std::string::npos) << c.name << "\n"
                                                                                          << server.Stderr();
        EXPECT_EQ(server.Stderr().find("Server starting"), std::string::npos) << c.name;
    }
}
