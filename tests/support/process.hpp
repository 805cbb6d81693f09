#pragma once
// Runs the server binary as a child process, with its output in files.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace pos::testing {

class ChildProcess {
public:
    // Starts `binary` in `cwd` with the current environment plus `env` ("K=V").
    // `ignore_sigint` starts it the way a shell starts a background job.
    ChildProcess(const std::string& binary, const std::string& cwd, const std::vector<std::string>& env,
                 bool ignore_sigint = false);
    ~ChildProcess();

    void Signal(int sig);
    // Exit status once the child has ended; nullopt on timeout (-signal when killed by one).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    std::string Stdout() const;
    std::string Stderr() const;
    // Polls until the text appears in stdout or stderr, or the timeout passes.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string out_path_, err_path_;
};

// The configuration the server binary runs with in these tests, on the given database.
struct ServerYamlOptions {
    int max_idle = 2, max_open = 4;  // pool bounds
    std::string log_level = "info";
    std::string secret = "process-test-secret";
};
std::string ServerYaml(const config::Database& db, const ServerYamlOptions& options = {});

// A scratch working directory holding infra/<mode>.yaml with the given text.
std::string MakeConfigDir(const std::string& mode, const std::string& yaml);

// A TCP connection to 127.0.0.1:port, or -1.
int ConnectLoopback(uint16_t port);
// True when something accepts TCP connections on 127.0.0.1:port.
bool PortOpen(uint16_t port);

// The server binary always listens on port 4000. In a private network (EnterPrivateNetwork) the
// port is the test's own; otherwise test runs and benchmarks of every checkout on this machine
// take turns on it through one lock file: waits up to two minutes for the turn and then a while
// for the port to be free; the turn ends with the object.
class Port4000Turn {
public:
    Port4000Turn();
    ~Port4000Turn();
    Port4000Turn(const Port4000Turn&) = delete;
    Port4000Turn& operator=(const Port4000Turn&) = delete;
    bool LockOpened() const { return private_ || fd_ >= 0; }
    bool PortFree() const { return port_free_; }

private:
    int fd_ = -1;
    bool private_ = false;
    bool port_free_ = false;
};

}  // namespace pos::testing
