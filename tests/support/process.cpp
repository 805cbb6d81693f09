/*
 * Starts a program with fork and execve, sends its output to files in a scratch folder, and lets
 * tests signal it, poll for its exit and read what it wrote. The exit status is kept in status_
 * once the child is reaped, and the other methods check it before they use the pid again. The
 * helpers beside it write a YAML configuration into a scratch working directory, probe loopback
 * ports, and queue for port 4000 across processes with a file lock.
 */
#include "support/process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_env.hpp"

extern char** environ;

namespace pos::testing {
namespace {

// A file that cannot be opened reads as empty, so output can be polled before the child has
// created its files.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Always a new, empty folder: a reused name (same pid in an earlier run) could hold old config.
std::string ScratchDir(const std::string& tag) {
    // mkdtemp overwrites the trailing XXXXXX in place, so the string must be writable and
    // afterwards holds the real name.
    std::string templ = (std::filesystem::temp_directory_path() / ("pos-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return templ;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& binary, const std::string& cwd,
                           const std::vector<std::string>& env, bool ignore_sigint) {
    std::string dir = ScratchDir("child");
    out_path_ = dir + "/stdout";
    err_path_ = dir + "/stderr";
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    for (const auto& e : env) envs.push_back(e);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Signals blocked by the test runner must not leak into the child.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // An ignored signal stays ignored across execve, while a handler would be reset.
        if (ignore_sigint) ::signal(SIGINT, SIG_IGN);
        int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        // Codes 126 here and 127 after a failed execve reach the test through Wait. _exit skips
        // the exit handlers and stdio buffers copied from the parent.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> envp;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        ::execve(binary.c_str(), argv, envp.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    // A child that Wait has not reaped is killed and reaped here, so it neither outlives the
    // object nor stays a zombie.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(out_path_).parent_path(), ec);
}

void ChildProcess::Signal(int sig) {
    // Once reaped, the pid may belong to another process, so nothing is sent after status_ is set.
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // Exit code 3 gives 3; death by SIGKILL gives -9.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            return status_;
        }
        // Tested after waitpid, so even a zero timeout polls once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ChildProcess::Stdout() const { return ReadFile(out_path_); }
std::string ChildProcess::Stderr() const { return ReadFile(err_path_); }

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Both files are reread in full each round, so text that arrives in pieces is still found.
        if (Stdout().find(text) != std::string::npos || Stderr().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ServerYaml(const config::Database& db, const ServerYamlOptions& o) {
    return fmt::format(R"(server:
  port: 8080
postgresql:
  host: {}
  port: {}
  db: {}
  username: {}
  password: "{}"
  ssl-mode: disable
  max-idle-connections-in-second: {}
  max-open-connections-in-second: {}
  connection-max-life-time-in-second: 60
jwt:
  token:
    expires-ttl: 60
    secret: "{}"
log:
  log_format: json
  log_level: {}
)",
                       db.Host, db.Port, db.DB, db.Username, db.Password, o.max_idle, o.max_open, o.secret,
                       o.log_level);
}

std::string MakeConfigDir(const std::string& mode, const std::string& yaml) {
    std::string dir = ScratchDir("cfg");
    std::filesystem::create_directories(dir + "/infra");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(dir + "/infra/" + mode + ".yaml") << yaml;
    return dir;
}

// The caller owns the returned descriptor and must close it.
int ConnectLoopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool PortOpen(uint16_t port) {
    int fd = ConnectLoopback(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

Port4000Turn::Port4000Turn() {
    using namespace std::chrono_literals;
    if (InPrivateNetwork()) {  // the port is this process's own
        private_ = true;
        port_free_ = !PortOpen(4000);
        return;
    }
    // A flock belongs to the open file, so a descriptor inherited by an executed child would keep
    // the turn after this object closes its own; O_CLOEXEC prevents that.
    fd_ = ::open("/tmp/pos-server-port-4000.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    // 1200 tries 100 ms apart make the two minutes; the next loop gives the port about 10 seconds
    // more to come free.
    for (int i = 0; i < 1200 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++i) std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 100 && PortOpen(4000); ++i) std::this_thread::sleep_for(100ms);
    port_free_ = !PortOpen(4000);
}

Port4000Turn::~Port4000Turn() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace pos::testing
