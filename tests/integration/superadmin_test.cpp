// `pos-server create-superadmin`: the stored operator can log in and pass the superadmin guard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/create_superadmin.hpp"
#include "repository/tenant_repository.hpp"
#include "support/fixtures.hpp"
#include "support/process.hpp"
#include "util/password.hpp"

using namespace pos;
using namespace pos::testing;

// POSIX leaves this declaration to the program. RunBinary copies the list to build the child's
// environment.
extern char** environ;

namespace {

struct Run {
    // Stays apart from real exit codes, which run from 0 to 255. RunBinary also returns -1 for a
    // child that was ended by a signal.
    int status = -1;
    std::string out, err;
};

// The binary with `args`, `input` on its standard input, in `cwd` with ENV_MODE=local.
Run RunBinary(const std::vector<std::string>& args, const std::string& input, const std::string& cwd) {
    const std::string bin = Env("POS_TEST_SERVER_BIN");
    // Output goes to files rather than pipes, so the child can write any amount without the parent
    // having to drain it. A second run in the same directory overwrites the files of the first.
    std::string out_path = cwd + "/out", err_path = cwd + "/err";
    int in_pipe[2];
    EXPECT_EQ(::pipe(in_pipe), 0);
    // Written before the child exists (a pipe holds this much): a child that exits without reading
    // cannot make the write fail.
    EXPECT_EQ(::write(in_pipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in_pipe[1]);
    // Everything the child needs is made before fork: the test process has threads.
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    // These pointers borrow the strings in args, so args must stay alive and unchanged until the
    // exec.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"ENV_MODE=local"};
    // An inherited ENV_MODE is dropped, since two entries with the same name would leave it open
    // which one the child reads. The prefix compared is nine characters long, the equals sign
    // included.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 9) != "ENV_MODE=") env_text.emplace_back(*e);
    // Pointers are taken only once env_text is complete: a later emplace_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The write end is already closed here, so the child inherits only the read end and meets end
    // of file right after the input. Empty input is an immediate end of file.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Both files are opened before the chdir, so a relative cwd is not applied twice.
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // _exit is used rather than exit so that the child does not run the test process's exit
        // handlers or flush its copied stdio buffers. The codes 126 and 127 differ from the 0, 1
        // and 2 the cases expect, so a failed launch cannot pass for a result.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(bin.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    // The files are read only after the child has ended, when its output is complete. This wait
    // has no time limit, so a command that never exits would hang the test.
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A file that cannot be opened reads as an empty string.
    auto slurp = [](const std::string& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out_path), slurp(err_path)};
}

// Points the command at the database of the running test server, so a user the command creates can
// log in over HTTP at once. The password is quoted so that one made of digits still reads as text.
std::string Yaml(const config::Database& db) {
    return fmt::format(R"(postgresql:
  host: {}
  port: {}
  db: {}
  username: {}
  password: "{}"
  ssl-mode: disable
  max-idle-connections-in-second: 1
  max-open-connections-in-second: 2
jwt:
  token:
    secret: "superadmin-test-secret"
log:
  log_format: json
  log_level: error
)",
                       db.Host, db.Port, db.DB, db.Username, db.Password);
}

class SuperadminTest : public ::testing::Test {
protected:
    // Declared before the repositories because they are built from its pool, and members are
    // constructed in order of declaration and destroyed in reverse.
    TestServer server_{{}, "error"};
    repository::UserRepository users_{server_.Pool()};
    repository::OrganizationRepository organizations_{server_.Pool()};

    // Calls the application function directly, without the binary. The defaults are valid, so a
    // case needs to spoil only one field.
    Result<entities::User> Create(const std::string& email, const std::string& name = "Operator",
                                  const std::string& password = "operator-pass") {
        return app::CreateSuperadmin(server_.Pool(), users_, organizations_, {email, name, password});
    }
};

}  // namespace

TEST_F(SuperadminTest, LogsInAndPassesOnlyTheSuperadminGuard) {
    auto first = Create("root@example.com");
    ASSERT_TRUE(first) << first.error().Message();
    // The user is read back from the database, so the checks cover what was stored and not just
    // what Create returned.
    auto stored = users_.GetByEmail("root@example.com");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->role, "superadmin");
    EXPECT_TRUE(stored->is_active);
    EXPECT_TRUE(util::ComparePassword(stored->password_hash, "operator-pass"));
    // The plain password must not appear anywhere inside the stored hash.
    EXPECT_EQ(stored->password_hash.find("operator-pass"), std::string::npos);

    auto token = Login(server_, "root@example.com", "operator-pass");
    auto client = server_.Client();
    Headers auth{{"Authorization", "Bearer " + token}};
    // The same token passes on the organizations route and is refused on products: the role opens
    // the superadmin guard without opening the tenant routes.
    EXPECT_EQ(client->Get("/api/v1/organizations", auth).status, 200);
    EXPECT_EQ(client->Get("/api/v1/products", auth).status, 403);

    // Later operators join the first one's organization.
    auto second = Create("second@example.com");
    ASSERT_TRUE(second) << second.error().Message();
    EXPECT_EQ(second->organization_id, first->organization_id);
    auto org = organizations_.GetByID(first->organization_id);
    ASSERT_TRUE(org);
    EXPECT_EQ(org->name, app::kOperatorsOrganization);
}

TEST_F(SuperadminTest, RefusesATakenEmailAndBadFields) {
    auto tenant = SeedTenant(server_);
    // Each row breaks one rule. The 73-character password is long enough for the minimum of 8 but
    // over bcrypt's limit of 72 bytes, so it gets past the length check and fails at hashing.
    struct Case {
        std::string email, name, password, message;
    } cases[] = {
        {tenant.admin.email, "Operator", "operator-pass",
         fmt::format("user with email {} already exists", tenant.admin.email)},
        {"not-an-email", "Operator", "operator-pass", "email format is invalid"},
        {"ok@example.com", "  ", "operator-pass", "name is required"},
        {"ok@example.com", "Operator", "short", "password must be at least 8 characters"},
        {"ok@example.com", "Operator", std::string(73, 'x'), "failed to hash password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email + " / " + c.password);
        auto r = Create(c.email, c.name, c.password);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().Message().find(c.message), std::string::npos) << r.error().Message();
    }
    // None of the refused calls with this address may have left a user behind.
    EXPECT_FALSE(users_.GetByEmail("ok@example.com"));
    // The taken address still belongs to the tenant's admin with the old role, so the refusal did
    // not promote an existing user.
    auto admin = users_.GetByEmail(tenant.admin.email);
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->role, "admin");
}

TEST_F(SuperadminTest, CommandReadsThePasswordFromStandardInputAndUsesTheServersConfig) {
    if (Env("POS_TEST_SERVER_BIN").empty()) GTEST_SKIP() << kSkipMarker << "POS_TEST_SERVER_BIN not set";
    // The mode matches the ENV_MODE=local that RunBinary sets; otherwise the command would look
    // for another config file.
    auto dir = MakeConfigDir("local", Yaml(server_.Database().Config()));

    auto made = RunBinary({"create-superadmin", "--email", "cli@example.com", "--name", "Cli Operator"},
                          "cli-password-1\n", dir);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("Created superadmin cli@example.com"), std::string::npos) << made.out;
    // The input ended in a newline but the login here goes without it, which shows that the line
    // ending is not taken as part of the password.
    EXPECT_FALSE(Login(server_, "cli@example.com", "cli-password-1").empty());

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        // Status 1 is for a well-formed command that could not do its work, 2 for a command line
        // that was not understood.
        int status;
        std::string err;
    } cases[] = {
        {"taken",
         {"create-superadmin", "--email", "cli@example.com", "--name", "Again"},
         "other-password\n",
         1,
         "user with email cli@example.com already exists"},
        {"no password",
         {"create-superadmin", "--email", "x@example.com", "--name", "X"},
         "",
         1,
         "no password on standard input"},
        {"no name", {"create-superadmin", "--email", "x@example.com"}, "cli-password-1\n", 2, "usage:"},
        {"a password flag",
         {"create-superadmin", "--email", "x@example.com", "--name", "X", "--password", "p"},
         "cli-password-1\n",
         2,
         "unexpected argument --password"},
        {"unknown command", {"create-superadmn"}, "", 2, "usage:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one directory, so each result must be taken from the files before the
        // next run truncates them. RunBinary does this before it returns.
        auto r = RunBinary(c.args, c.input, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Three of the refused command lines named this address, and none may have stored it.
    EXPECT_FALSE(users_.GetByEmail("x@example.com"));
    std::filesystem::remove_all(dir);
}
