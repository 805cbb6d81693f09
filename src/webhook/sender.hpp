#pragma once
// One webhook POST: the target resolved at send time and checked before anything connects, the
// connection made to the checked address, no redirects, a hard time limit and a bounded read.
// The transfer runs on a curl multi handle whose sockets the calling fiber waits on: the caller's,
// whose connections stay open for its next attempt, or one of its own.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pos::client {
class CurlTransfer;
}

namespace pos::webhook {

inline constexpr size_t kMaxReadBytes = 64 * 1024;  // read from a reply at most
inline constexpr size_t kKeptBytes = 1024;          // kept with the attempt

struct SendOptions {
    std::chrono::milliseconds timeout{10000};
    bool allow_private_targets = false;
    const std::atomic<bool>* cancel = nullptr;  // set: the transfer ends within 100 ms
    // Keeps its connections alive between attempts (one attempt at a time); null: a new one.
    client::CurlTransfer* transfer = nullptr;
};

struct SendResult {
    long status = 0;         // 0 when no reply came
    std::string excerpt;     // the reply's first kKeptBytes
    std::string error;       // why no reply counted (connection, timeout, refusal)
    bool refused = false;    // the target was not allowed; nothing was sent
    bool cancelled = false;  // stopped by SendOptions::cancel
    std::chrono::nanoseconds took{0};
    bool Succeeded() const { return error.empty() && status >= 200 && status <= 299; }
};

SendResult Send(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view body, const SendOptions& options);

// Why the URL cannot be a target (not http or https, no host, credentials, too long), or nullopt.
std::optional<std::string> UrlProblem(std::string_view url);

// True for a globally routable unicast address: not loopback, private, shared, link-local,
// multicast, unspecified, documentation, benchmarking or reserved space (IPv4 inside IPv6 is
// judged as the IPv4 address).
bool IsPublicAddress(const sockaddr* address);

}  // namespace pos::webhook
