/*
 * Runs a small HTTP server on loopback that stores the requests it gets and lets a callback choose
 * each answer. One thread accepts connections and hands each to a thread of its own, which reads a
 * single request, records it under mu_, wakes the waiters and only then replies, so a test may see
 * a request before its sender has the answer. The loops poll for at most 100 ms at a time so that
 * they notice stopping_ soon. A separate check has Python recompute a request's signature.
 */
#include "support/webhook_receiver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pos::testing {

WebhookReceiver::WebhookReceiver(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel chooses one and getsockname reports it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 128) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("webhook receiver: cannot listen");
    port_ = ntohs(addr.sin_port);
    // Started last, since the thread uses the listening socket at once.
    acceptor_ = std::thread([this] { Accept(); });
}

WebhookReceiver::~WebhookReceiver() {
    // The flag goes up first and the acceptor is joined before the connection threads: after that
    // connections_ can no longer grow, so it can be walked without the lock.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    cv_.notify_all();
    for (auto& t : connections_) t.join();
}

std::string WebhookReceiver::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> WebhookReceiver::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

// The predicate runs with mu_ held, so it must look only at its argument; calling Requests() from
// it would lock the same mutex again.
bool WebhookReceiver::WaitFor(const std::function<bool(const std::vector<ReceivedRequest>&)>& pred,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return pred(requests_); });
}

void WebhookReceiver::Accept() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mu_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void WebhookReceiver::Serve(int fd) {
    std::string data;
    char buf[8192];
    // While head_end is npos the blank line after the headers has not arrived; once found, the
    // head is not parsed again.
    size_t head_end = std::string::npos, content_length = 0;
    ReceivedRequest r;
    while (!stopping_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (head_end == std::string::npos) {
            head_end = data.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            std::string head = data.substr(0, head_end);
            size_t line_end = head.find("\r\n");
            std::string first = head.substr(0, line_end);
            r.method = first.substr(0, first.find(' '));
            // In "POST /hook HTTP/1.1" the spaces are at 4 and 10, so 10 - 4 - 1 = 5 characters
            // from position 5 give "/hook".
            r.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
            size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
            while (at < head.size()) {
                size_t e = head.find("\r\n", at);
                if (e == std::string::npos) e = head.size();
                std::string line = head.substr(at, e - at);
                size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
                    // ReceivedRequest::Header compares names exactly, so they are stored in lower
                    // case. A repeated header keeps its last value.
                    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                    r.headers[name] = value;
                }
                at = e + 2;
            }
            content_length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
        }
        // The 4 is the length of the blank-line marker. With head_end at 100 and a content length
        // of 20, reading goes on until 124 bytes are there.
        if (data.size() - head_end - 4 < content_length) continue;
        r.body = data.substr(head_end + 4, content_length);
        r.at = std::chrono::steady_clock::now();
        size_t index;
        {
            // Index and insertion share one lock, so the n given to the behaviour is the request's
            // position in Requests().
            std::lock_guard lock(mu_);
            index = requests_.size();
            requests_.push_back(r);
        }
        cv_.notify_all();
        // Called without the lock, so it may block or call Requests(), but calls for several
        // connections can overlap.
        int status = behaviour_(index, r);
        if (status == 0) {
            // Never answers; holds the connection until the sender gives up or the test ends.
            while (!stopping_) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 100) > 0) {
                    char b;
                    // Bytes that still arrive are thrown away; zero or an error means the sender
                    // has gone.
                    if (::recv(fd, &b, 1, 0) <= 0) break;
                }
            }
            break;
        }
        std::string reply =
            "HTTP/1.1 " + std::to_string(status) +
            " X\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        break;
    }
    ::close(fd);
}

bool VerifiedByPython(const std::string& secret, const ReceivedRequest& r) {
    namespace fs = std::filesystem;
    // Process id and the request's address keep simultaneous checks in separate directories.
    const fs::path dir = fs::temp_directory_path() / ("pos-verify-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<uintptr_t>(&r)));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so each file is complete before
    // Python starts. Passing values as files also spares them any shell quoting.
    const auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("secret", secret);
    write("id", r.Header("webhook-id"));
    write("timestamp", r.Header("webhook-timestamp"));
    write("signature", r.Header("webhook-signature"));
    write("body", r.body);
    // The key is the base64 text after "whsec_". The signature header may hold several entries
    // separated by spaces, and one matching v1 entry is enough.
    const std::string script =
        "import base64, hashlib, hmac, sys, pathlib\n"
        "d = pathlib.Path(sys.argv[1]); rd = lambda n: (d / n).read_bytes()\n"
        "key = base64.b64decode(rd('secret').decode().removeprefix('whsec_'))\n"
        "content = rd('id') + b'.' + rd('timestamp') + b'.' + rd('body')\n"
        "want = base64.b64encode(hmac.new(key, content, hashlib.sha256).digest()).decode()\n"
        "sigs = [s.split(',', 1)[1] for s in rd('signature').decode().split(' ') if s.startswith('v1,')]\n"
        "sys.exit(0 if any(hmac.compare_digest(s, want) for s in sigs) else 1)\n";
    write("verify.py", script);
    const std::string cmd = "python3 '" + (dir / "verify.py").string() + "' '" + dir.string() + "'";
    const int rc = std::system(cmd.c_str());
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Any other exit gives false too, so a missing python3 looks the same as a wrong signature.
    return rc == 0;
}

}  // namespace pos::testing
