#pragma once
// A real HTTP receiver on loopback for webhook tests: records every request it is sent and
// answers as the test says (a status, or no answer at all until it stops).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pos::testing {

struct ReceivedRequest {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::chrono::steady_clock::time_point at;
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class WebhookReceiver {
public:
    // The answer to the n-th request (from 0): a status, or 0 to never answer.
    using Behaviour = std::function<int(size_t n, const ReceivedRequest& r)>;
    explicit WebhookReceiver(Behaviour behaviour = [](size_t, const ReceivedRequest&) { return 200; });
    ~WebhookReceiver();
    WebhookReceiver(const WebhookReceiver&) = delete;
    WebhookReceiver& operator=(const WebhookReceiver&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path = "/hook") const;
    std::vector<ReceivedRequest> Requests() const;
    // Waits until `pred` holds for the requests so far, or the timeout passes.
    bool WaitFor(const std::function<bool(const std::vector<ReceivedRequest>&)>& pred,
                 std::chrono::milliseconds timeout) const;
    bool WaitForCount(size_t n, std::chrono::milliseconds timeout) const {
        return WaitFor([n](const auto& r) { return r.size() >= n; }, timeout);
    }

private:
    void Accept();
    void Serve(int fd);

    Behaviour behaviour_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// Checks Standard Webhooks signatures with Python's hmac, not with the server's code: true when
// some v1 signature in `signature` is valid for the secret over "<id>.<timestamp>.<body>".
bool VerifiedByPython(const std::string& secret, const ReceivedRequest& r);

}  // namespace pos::testing
