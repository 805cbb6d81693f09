// File uploads against the real object store that scripts/test starts (s3rver, which checks
// SigV4 signatures), with a small TCP proxy in front of it where the store must be slow or gone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "client/s3_file_client.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;
using namespace std::chrono_literals;

namespace {

constexpr size_t kMiB = 1024 * 1024;

uint16_t StorePort() {
    std::string e = Env("POS_TEST_S3_ENDPOINT", "http://127.0.0.1:1");
    return static_cast<uint16_t>(std::stoi(e.substr(e.rfind(':') + 1)));
}

// Builds a multipart body by hand: the plain fields, then the file part, then the closing
// delimiter. Names and values go in unescaped, so callers must keep double quotes and line breaks
// out of them. Without a filename there is no file part at all, while an empty filename still
// gives one.
std::string Form(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::optional<std::string>& filename, const std::string& content,
                 const std::optional<std::string>& content_type = "application/octet-stream") {
    std::string b;
    for (const auto& [k, v] : fields)
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    if (filename) {
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + *filename +
             "\"\r\n";
        // With nullopt the part carries no type of its own, which is how FormChecksInOrder reaches
        // the server's default of application/octet-stream.
        if (content_type) b += "Content-Type: " + *content_type + "\r\n";
        b += "\r\n" + content + "\r\n";
    }
    return b + "--" + boundary + "--\r\n";
}

// Returns the response whatever its status, leaving the checks to the caller. Passing {} for the
// fields sends no file_type; leaving the argument out sends "image". The filename is always handed
// on to Form, so even an empty one produces a file part.
HttpResponse Upload(HttpClient& client, const Headers& auth, const std::string& filename,
                    const std::string& content,
                    std::vector<std::pair<std::string, std::string>> fields = {{"file_type", "image"}},
                    const std::optional<std::string>& content_type = "image/png") {
    // Must not occur in any content a test sends, or the body would be split there.
    const std::string boundary = "----posTestBoundary7MA4YWxkTrZu0gW";
    auto h = auth;
    h.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    return client.Post("/api/v1/files/upload", Form(boundary, fields, filename, content, content_type), h);
}

// Fetches a URL without our client's JSON defaults.
HttpResponse Fetch(const std::string& url) {
    auto slash = url.find('/', url.find("//") + 2);
    HttpClient c(url.substr(0, slash));
    return c.Get(url.substr(slash));
}

// prefix, one or more digits, suffix.
bool Stamped(const std::string& key, const std::string& prefix, const std::string& suffix) {
    // The size check comes first and uses <=, so at least one character is left for the digits and
    // the subtraction below cannot wrap. With prefix "a_" and suffix ".png", the key "a_.png" has
    // size 6, equal to 2 + 4, and is refused; "a_17.png" leaves "17".
    if (key.size() <= prefix.size() + suffix.size() || !key.starts_with(prefix) || !key.ends_with(suffix))
        return false;
    auto digits = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Reads the resident size of the whole process, so the server, the test's own clients and the
// proxies all count. std::stol skips the blanks after the label and stops at the unit. Returns 0
// if the line is not found.
long RssKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Loopback proxy in front of the store: holds each answer back for `delay`, or cuts every
// connection once the request has begun. Records what clients sent (the first bytes of each).
class StoreProxy {
public:
    enum class Mode { Forward, Cut };
    // With port 0 the kernel picks a free one. A given port lets a proxy appear at an address that
    // a running server is already configured with, as the store-down and hanging-store tests need.
    // A failed bind or listen throws before the thread starts.
    StoreProxy(std::chrono::milliseconds delay, Mode mode = Mode::Forward, uint16_t port = 0)
        : delay_(delay), mode_(mode) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets the proxy bind a port that another socket holds without listening, provided that
        // one set the option too, and a port with old connections still in TIME_WAIT.
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0)
            throw std::runtime_error("proxy: bind");
        // In and out: getsockname overwrites the address with the bound one, which is where the
        // port chosen by the kernel is learned.
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Accept polls listen_ at once.
        acceptor_ = std::thread([this] { Accept(); });
    }
    // The acceptor is joined before the connection threads because it alone adds to conns_; after
    // that the vector can be walked without a lock. The listener is closed when no thread can
    // still be polling it.
    ~StoreProxy() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : conns_) t.join();
        ::close(listen_);
    }
    uint16_t Port() const { return port_; }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, since Serve threads may still be appending. The bytes of
    // all connections since the start are in one string, in the order they arrived.
    std::string Sent() {
        std::lock_guard lock(mu_);
        return sent_;
    }

private:
    // Polls for at most 50 ms at a time so that stop_ is noticed; a thread blocked in accept would
    // keep the destructor waiting in join. Each connection gets its own thread, so a delayed one
    // does not hold up the next.
    void Accept() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) conns_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    // Relays one connection in both directions until either side closes, a send falls short or the
    // proxy stops. It copies bytes without parsing HTTP, so signatures and headers reach the store
    // just as the client wrote them.
    void Serve(int client) {
        // The delay runs from the moment the connection is taken, not from each request: on a
        // connection kept open longer than delay_, later answers pass straight through.
        auto start = std::chrono::steady_clock::now();
        int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(StorePort());
        // In Cut mode the left side is already true, so the store is never contacted. A store that
        // cannot be reached is shown to the client in the same way, as a reset.
        if (mode_ == Mode::Cut || ::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            // Waiting for the first bytes makes the reset fall after the request has begun;
            // without it the client could see the connection fail before sending anything.
            char buf[4096];
            ::recv(client, buf, sizeof buf, 0);
            linger l{1, 0};  // a reset, as from a store that died mid-request
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(client);
            ::close(up);
            return;
        }
        char buf[65536];
        // Counted per connection, so each one adds at most 4096 bytes to sent_. With 4000 recorded
        // and 500 arriving, 96 are kept and the count becomes 4500, which ends recording for that
        // connection.
        size_t recorded = 0;
        bool open = true;
        while (open && !stop_) {
            // Until the delay is over the store's socket is polled with no events, so its answer
            // waits in the kernel's buffer. The client's side is read all the while, so the
            // request itself reaches the store without delay. POLLHUP and POLLERR are reported
            // even when no events are asked for.
            bool released = std::chrono::steady_clock::now() - start >= delay_;
            pollfd p[2] = {{client, POLLIN, 0}, {up, static_cast<short>(released ? POLLIN : 0), 0}};
            // The 20 ms limit brings the loop round to look at the clock and stop_ again; with no
            // limit, a connection that has gone quiet would sleep on after its delay had passed.
            if (::poll(p, 2, 20) < 0) break;
            // Hang-ups and errors go to recv as well: bytes still queued are relayed first, and
            // then its 0 or -1 ends the loop.
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                if (recorded < 4096) {
                    std::lock_guard lock(mu_);
                    sent_.append(buf, std::min<size_t>(n, 4096 - recorded));
                    recorded += n;
                }
                // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE
                // would end the whole test process.
                open = ::send(up, buf, n, MSG_NOSIGNAL) == n;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(up, buf, sizeof buf, 0);
                if (n <= 0) break;
                open = ::send(client, buf, n, MSG_NOSIGNAL) == n;
            }
        }
        ::close(up);
        ::close(client);
    }

    std::chrono::milliseconds delay_;
    Mode mode_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> conns_;  // joined at the end; a test makes few
    // Guards sent_ alone, which Serve threads write and the test reads.
    std::mutex mu_;
    std::string sent_;
};

// A store that hangs: takes whatever clients send and forwards none of it until Release(), which
// then hands each connection's bytes to the real store as one request (the client may be long
// gone) and waits for the store's answers. So a store that resumes completes what it was sent.
class HangingStore {
public:
    // The zeroed address has port 0, so the kernel chooses one. The thread starts once the socket
    // listens and the port is known.
    HangingStore() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0)
            throw std::runtime_error("hanging store: bind");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Hold(); });
    }
    // Ends the thread if the test never called Release. In that case the held PUTs go to the real
    // store here; after an earlier Release there is no thread to join and nothing held, so this
    // does nothing.
    ~HangingStore() { Release(); }
    uint16_t Port() const { return port_; }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Stops listening and sends the store the PUTs it held; the store's status lines, one per PUT.
    std::vector<std::string> Release() {
        // The guard makes a second call harmless. The join must come before held_ is read: Hold
        // fills it just before it returns, and the join is what lets this thread read it without a
        // lock.
        if (thread_.joinable()) {
            released_ = true;
            thread_.join();
            ::close(listen_);
        }
        std::vector<std::string> answers;
        for (const auto& request : held_) {
            // Connections that did not start with a PUT are dropped and add no entry to the
            // result.
            if (!request.starts_with("PUT ")) continue;
            int up = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(StorePort());
            // Stays empty if the connect or the send fails, and is still pushed below, so that
            // there is one entry for each held PUT.
            std::string answer;
            if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                ::send(up, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size())) {
                // The final status line, after any "100 Continue".
                char buf[4096];
                ssize_t n;
                // Finds where the final status line starts, or npos while it has not fully
                // arrived. The marker is 9 characters long, so at + 9 is the first digit of the
                // status, and a 1 there means an interim answer. In "HTTP/1.1 100 Continue", a
                // blank line and "HTTP/1.1 200 OK", the match at 0 is passed over and the one at
                // 25 is taken. Asking for the line end keeps a half-received line from counting.
                auto final_status = [&] {
                    for (size_t at = 0; (at = answer.find("HTTP/1.1 ", at)) != std::string::npos; ++at)
                        if (answer.compare(at + 9, 1, "1") != 0 &&
                            answer.find("\r\n", at) != std::string::npos)
                            return at;
                    return std::string::npos;
                };
                // Ends as soon as the status line is in, without reading the rest of the answer,
                // or when the store closes the connection or recv fails.
                while (final_status() == std::string::npos && (n = ::recv(up, buf, sizeof buf, 0)) > 0)
                    answer.append(buf, static_cast<size_t>(n));
                if (auto at = final_status(); at != std::string::npos) answer.erase(0, at);
            }
            ::close(up);
            answers.push_back(answer.substr(0, answer.find("\r\n")));
        }
        // Emptied so that a later call, the destructor's included, does not send the same requests
        // twice.
        held_.clear();
        return answers;
    }

private:
    // One thread serves every connection. The poll list is rebuilt each round with the listener
    // first, so p[i] belongs to conns[i - 1]. Nothing is ever written back to a client, which
    // therefore waits until it gives up.
    void Hold() {
        std::vector<std::pair<int, std::string>> conns;
        while (!released_) {
            std::vector<pollfd> p{{listen_, POLLIN, 0}};
            for (auto& [fd, _] : conns) p.push_back({fd, POLLIN, 0});
            if (::poll(p.data(), p.size(), 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                int fd = ::accept(listen_, nullptr, nullptr);
                if (fd >= 0) conns.emplace_back(fd, std::string());
            }
            // Bounded by p, not conns: a connection accepted just above has no poll result yet and
            // is first looked at in the next round.
            for (size_t i = 1; i < p.size(); ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[65536];
                auto& [fd, bytes] = conns[i - 1];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0) {
                    bytes.append(buf, static_cast<size_t>(n));
                } else {
                    ::close(fd);  // the client gave up; what it sent is kept
                    fd = -1;      // and poll skips it
                }
            }
        }
        // On release, clients that are still waiting are cut off, and connections that sent
        // nothing are dropped. All that came in on one connection becomes one entry.
        for (auto& [fd, bytes] : conns) {
            if (fd >= 0) ::close(fd);
            if (!bytes.empty()) held_.push_back(std::move(bytes));
        }
    }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> released_{false};
    std::thread thread_;
    // Written by Hold at its very end and read by Release after the join, so it needs no lock.
    std::vector<std::string> held_;
};

// Compared with the whole body as text, so field order counts, and anything added, such as the
// store's address, would fail the test.
const std::string kStoreUnavailableBody =
    R"({"success":false,"data":null,"errors":[{"code":"503","entity":"object_store","cause":"object store unavailable"}]})";

}  // namespace

// Tests that only need a working store use the suite's server and tenants. Those that change the
// object store settings start a TestServer of their own and seed a tenant on it, because the
// settings are given at its start.
class FileTest : public TenantSuite<FileTest> {
protected:
    Json Data(const HttpResponse& r) { return r.JsonBody()["data"]; }
    // The key a name gets while nobody else holds it; the caller passes the name already cleaned,
    // for instance "myphoto.png" for "my photo.png".
    std::string Key(const std::string& name) {
        return "/public/" + tenant_->organization_id.String() + "_" + name;
    }
};

TEST_F(FileTest, SizeLimitsAndTheStoredBytes) {
    // The limit is inclusive: 10485760 bytes are stored and 10485761 are refused.
    struct Case {
        size_t size;
        long status;
        const char* error;  // for a refusal
    } cases[] = {{10 * kMiB, 201, nullptr},
                 {10 * kMiB + 1, 500, "failed to upload file: file size exceeds maximum limit of 10MB"},
                 {0, 500, "failed to upload file: file cannot be empty"}};
    for (const auto& c : cases) {
        std::string content(c.size, '\0');
        // Gives neighbouring bytes different values, 0, 221 and 187 for the first three, so that
        // lost or shifted parts show up in the comparison, as they would not in a body of equal
        // bytes.
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
        auto r = Upload(*client_, tenant_->admin.Auth(), "limit.bin", content);
        ASSERT_EQ(r.status, c.status) << c.size << ": " << r.body;
        auto body = r.JsonBody();
        if (!c.error) {
            EXPECT_EQ(body["message"], "File uploaded successfully");
            EXPECT_EQ(body["data"]["file_size"], static_cast<int64_t>(c.size));
            auto fetched = Fetch(body["data"]["file_url"].get<std::string>());
            EXPECT_EQ(fetched.status, 200);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 10 MiB.
            EXPECT_TRUE(fetched.body == content) << "stored bytes differ";
        } else {
            EXPECT_EQ(body["message"], "Failed to upload file");
            EXPECT_EQ(body["error"], c.error);
            EXPECT_EQ(body["success"], false);
        }
    }
    // Past the upload route's allowance (and the server's own limit) the body itself is refused.
    auto r = Upload(*client_, tenant_->admin.Auth(), "huge.bin", std::string(17 * kMiB, 'x'));
    // The status tells the two limits apart: one byte over 10 MiB still reaches the file check and
    // gets its 500, while 17 MiB is turned away earlier.
    EXPECT_EQ(r.status, 413);
}

TEST_F(FileTest, KeysAreCleanedMadeUniqueAndFetchable) {
    // Must be this tenant's first upload that cleans to myphoto.png, since a name already taken
    // gets digits added.
    auto first = Data(Upload(*client_, tenant_->admin.Auth(), "my photo.png", "one"));
    EXPECT_EQ(first["original_name"], "my photo.png");
    EXPECT_EQ(first["file_name"], Key("myphoto.png"));
    EXPECT_EQ(first["upload_path"], Key("myphoto.png"));
    // The key begins with a slash of its own, so none is put after the bucket.
    EXPECT_EQ(first["file_url"],
              Env("POS_TEST_S3_ENDPOINT") + "/" + Env("POS_TEST_S3_BUCKET") + Key("myphoto.png"));
    EXPECT_EQ(first["mime_type"], "image/png");
    EXPECT_EQ(first["is_public"], true);
    EXPECT_FALSE(first.contains("metadata"));

    struct Case {
        const char* name;
        // The digits go before the last dot only: archive.tar.gz becomes archive.tar_<digits>.gz,
        // and README, having no dot, ends in them.
        std::string prefix, suffix;  // of the second upload's key, around the nanoseconds
    } cases[] = {{"my photo.png", Key("myphoto_"), ".png"},
                 {"README", Key("README_"), ""},
                 {"archive.tar.gz", Key("archive.tar_"), ".gz"}};
    for (const auto& c : cases) {
        // Its answer is not looked at; it is here to take the plain key, so that the next upload
        // has to get a stamped one.
        Upload(*client_, tenant_->admin.Auth(), c.name, "first");
        auto second = Data(Upload(*client_, tenant_->admin.Auth(), c.name, "second"));
        EXPECT_TRUE(Stamped(second["file_name"].get<std::string>(), c.prefix, c.suffix))
            << second["file_name"];
        EXPECT_EQ(Fetch(second["file_url"].get<std::string>()).body, "second");
    }

    // Any name the client sends is stored and fetched back through its URL.
    for (const char* name : {"fünf ?#%+&=;.txt", "dir/sub/nested.txt", "a'b(c)*!~.txt"}) {
        // The returned URL is fetched as it stands, so the server has to have escaped these names:
        // a bare ? would begin a query and a bare # a fragment.
        auto r = Upload(*client_, tenant_->admin.Auth(), name, std::string("bytes of ") + name);
        ASSERT_EQ(r.status, 201) << name << ": " << r.body;
        auto fetched = Fetch(Data(r)["file_url"].get<std::string>());
        EXPECT_EQ(fetched.status, 200) << name;
        EXPECT_EQ(fetched.body, std::string("bytes of ") + name);
    }
}

// The requests are sent while the array is being built, and the loop only checks the answers. The
// first case does send a part called file, but with an empty filename, and is answered as if there
// were none.
TEST_F(FileTest, FormChecksInOrder) {
    const auto& auth = tenant_->admin.Auth();
    struct Case {
        const char* name;
        HttpResponse response;
        long status;
        const char* message;
        std::string error;  // a prefix of it
    } cases[] = {
        {"no file part", Upload(*client_, auth, "", "", {{"file_type", "image"}}), 400, "File is required",
         "http: no such file"},
        {"not a form", client_->Post("/api/v1/files/upload", "{}", auth), 400, "File is required",
         "request Content-Type isn't multipart/form-data"},
        {"no file type", Upload(*client_, auth, "a.png", "x", {}), 400, "Validation failed",
         "Key: 'UploadFileRequest.FileType' Error:Field validation for 'FileType' failed on the 'required' "
         "tag"},
        {"file type in capitals", Upload(*client_, auth, "a.png", "x", {{"file_type", "IMAGE"}}), 500,
         "Failed to upload file", "failed to upload file: invalid file type: IMAGE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.response.status, c.status) << c.name << ": " << c.response.body;
        auto body = c.response.JsonBody();
        EXPECT_EQ(body["message"], c.message) << c.name;
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(body["error"].get<std::string>().rfind(c.error, 0), 0u) << c.name << ": " << body["error"];
    }

    auto untyped = Data(Upload(*client_, auth, "plain.dat", "x", {{"file_type", "other"}}, std::nullopt));
    EXPECT_EQ(untyped["mime_type"], "application/octet-stream");
    // A value that is not a boolean is not refused; the file ends up public.
    auto unparsable =
        Data(Upload(*client_, auth, "p.dat", "x", {{"file_type", "other"}, {"is_public", "maybe"}}));
    EXPECT_EQ(unparsable["is_public"], true);
}

TEST_F(FileTest, PrivateFilesAreStoredWithThePrivateAcl) {
    // No delay: this proxy is here for its record of the request headers. It is declared before
    // the server so that it is destroyed after it.
    StoreProxy proxy(0ms);
    TestServer server({}, "error", [&](config::Config& c) { c.s3.Endpoint = proxy.Endpoint(); });
    auto tenant = SeedTenant(server);
    auto client = server.Client();
    auto r = Upload(*client, tenant.admin.Auth(), "secret.pdf", "x",
                    {{"file_type", "document"}, {"is_public", "false"}});
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(Data(r)["is_public"], false);
    // Sent() has only the first 4096 bytes of each connection; with bodies of one byte the headers
    // looked for fit into that.
    EXPECT_NE(proxy.Sent().find("x-amz-acl: private"), std::string::npos) << proxy.Sent();
    Upload(*client, tenant.admin.Auth(), "open.pdf", "x", {{"file_type", "document"}, {"is_public", "1"}});
    EXPECT_NE(proxy.Sent().find("x-amz-acl: public-read"), std::string::npos);
    // Both signed: the store checks the signature over the ACL header too.
    EXPECT_NE(proxy.Sent().find("SignedHeaders=host;x-amz-acl;x-amz-content-sha256;x-amz-date"),
              std::string::npos);
}

TEST_F(FileTest, ReadUpdateListsAndOrganizationScope) {
    auto file = Data(Upload(*client_, tenant_->admin.Auth(), "scoped.png", "x"));
    const std::string path = "/api/v1/files/" + file["id"].get<std::string>();

    auto got = client_->Get(path, tenant_->admin.Auth());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.JsonBody()["message"], "File retrieved successfully");
    EXPECT_EQ(Data(got)["file_name"], file["file_name"]);

    // Another organization's file is answered just like one that does not exist.
    auto foreign = client_->Get(path, other_->admin.Auth());
    EXPECT_EQ(foreign.status, 500);
    EXPECT_EQ(foreign.JsonBody()["error"], "failed to get file: failed to get file: record not found");
    auto foreign_update = client_->Put(path, R"({"is_public":false})", other_->admin.Auth());
    EXPECT_EQ(foreign_update.JsonBody()["error"],
              "failed to update file: failed to get file: record not found");
    auto bad = client_->Get("/api/v1/files/not-a-uuid", tenant_->admin.Auth());
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.JsonBody()["message"], "Invalid file ID");

    auto set =
        client_->Put(path, R"({"metadata":{"alt":"a picture"},"is_public":false})", tenant_->admin.Auth());
    EXPECT_EQ(set.status, 200);
    EXPECT_EQ(set.JsonBody()["message"], "File updated successfully");
    EXPECT_EQ(Data(set)["metadata"], Json({{"alt", "a picture"}}));
    EXPECT_EQ(Data(set)["is_public"], false);
    // A field left out of the update keeps its value, as metadata does here; an empty object, sent
    // next, removes it from the answer altogether.
    auto kept = Data(client_->Put(path, R"({"is_public":true})", tenant_->admin.Auth()));
    EXPECT_EQ(kept["metadata"], Json({{"alt", "a picture"}}));
    auto cleared = Data(client_->Put(path, R"({"metadata":{}})", tenant_->admin.Auth()));
    EXPECT_FALSE(cleared.contains("metadata"));
    EXPECT_EQ(client_->Put(path, "{not json", tenant_->admin.Auth()).JsonBody()["message"],
              "Invalid request body");

    auto mine = Data(client_->Get("/api/v1/files/organization", tenant_->admin.Auth()));
    EXPECT_GE(mine["total_count"].get<int>(), 1);
    // The list is not split into pages: the limit is simply the number of files.
    EXPECT_EQ(mine["limit"], mine["total_count"]);
    EXPECT_EQ(mine["page"], 1);
    // A newly seeded user has uploaded nothing, which shows the empty list: an array rather than
    // null, and one page in total although the count is 0.
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    auto by_user = client_->Get("/api/v1/files/user", manager.Auth());
    EXPECT_EQ(by_user.JsonBody()["message"], "Files retrieved successfully");
    EXPECT_EQ(
        Data(by_user),
        Json({{"files", Json::array()}, {"limit", 0}, {"page", 1}, {"total_count", 0}, {"total_pages", 1}}));
    auto cashier = SeedUser(*server_, tenant_->organization_id, "cashier");
    EXPECT_EQ(client_->Get("/api/v1/files/organization", cashier.Auth()).status, 403);
}

TEST_F(FileTest, SameNameUploadsAtOnceGetKeysOfTheirOwn) {
    constexpr int kUploads = 8;
    std::vector<std::future<HttpResponse>> done;
    std::promise<void> go;
    // Every task makes its client first and then waits on this shared future, so that set_value
    // lets all the uploads go at nearly the same moment.
    auto start = go.get_future().share();
    for (int i = 0; i < kUploads; ++i)
        done.push_back(std::async(std::launch::async, [&, i] {
            auto client = server_->Client();
            start.wait();
            return Upload(*client, tenant_->admin.Auth(), "race.png", "content " + std::to_string(i));
        }));
    go.set_value();
    std::set<std::string> keys;
    for (int i = 0; i < kUploads; ++i) {
        auto r = done[i].get();
        ASSERT_EQ(r.status, 201) << r.body;
        keys.insert(Data(r)["file_name"].get<std::string>());
        // Distinct keys alone would not show that each object kept its own bytes; this would catch
        // one upload overwriting another.
        EXPECT_EQ(Fetch(Data(r)["file_url"].get<std::string>()).body, "content " + std::to_string(i));
    }
    EXPECT_EQ(keys.size(), static_cast<size_t>(kUploads));
}

TEST_F(FileTest, StoreDownAtStartUpAndDuringAnUpload) {
    // A port held for the whole test by a bound socket that never listens: nothing answers on it,
    // no outgoing connection can take it meanwhile, and the proxies below may still bind it.
    const int reserved = ::socket(AF_INET, SOCK_STREAM, 0);
    // Needed on this socket as well as on the proxies': the kernel lets two sockets share the port
    // only if both have the option and neither is listening.
    int one = 1;
    ::setsockopt(reserved, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(reserved, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    // Closes the socket on an early return from a failed ASSERT too. Being declared before the
    // server, it holds the port until that is gone.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{reserved};
    TestServer server({}, "error",
                      [&](config::Config& c) { c.s3.Endpoint = "http://127.0.0.1:" + std::to_string(port); });
    auto tenant = SeedTenant(server);
    auto client = server.Client();
    // The store's fault, named as such; neither its address nor the bucket reaches the client.
    auto down = Upload(*client, tenant.admin.Auth(), "down.png", "x");
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, kStoreUnavailableBody);
    EXPECT_EQ(down.Header("Retry-After"), "1");
    // A failed write leaves no record.
    EXPECT_EQ(Data(client->Get("/api/v1/files/organization", tenant.admin.Auth()))["total_count"], 0);
    {
        // The block ends this proxy before the next one starts, as two of them could not listen on
        // the same port at once.
        StoreProxy cutting(0ms, StoreProxy::Mode::Cut, port);
        auto cut = Upload(*client, tenant.admin.Auth(), "cut.png", std::string(kMiB, 'c'));
        EXPECT_EQ(cut.status, 503) << cut.body;
        EXPECT_EQ(cut.body, kStoreUnavailableBody);
    }
    StoreProxy up(0ms, StoreProxy::Mode::Forward, port);
    auto later = Upload(*client, tenant.admin.Auth(), "down.png", "x");
    EXPECT_EQ(later.status, 201) << later.body;
    // The failed upload's key stays taken until its sweeps are over: a late write never lands on a
    // newer file.
    EXPECT_TRUE(Stamped(Data(later)["file_name"].get<std::string>(),
                        "/public/" + tenant.organization_id.String() + "_down_", ".png"))
        << Data(later)["file_name"];
    // Only the last upload counts, so the cut one left no record either.
    EXPECT_EQ(Data(client->Get("/api/v1/files/organization", tenant.admin.Auth()))["total_count"], 1);
}

TEST_F(FileTest, NoClientWhenTheEndpointIsUnusable) {
    // Must come before the server, because the message is logged while that starts.
    CaptureStdout out;
    TestServer server({}, "error", [](config::Config& c) { c.s3.Endpoint = ""; });
    EXPECT_NE(out.Text().find("Failed to create AWS session:"), std::string::npos);
    auto tenant = SeedTenant(server);
    auto r = Upload(*server.Client(), tenant.admin.Auth(), "a.png", "x");
    // A 500, unlike the 503 for a store that is down: here there is no client to reach one with.
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(
        r.JsonBody()["error"],
        "failed to upload file: failed to upload file to storage: the object store client was not created at "
        "start-up");
}

TEST_F(FileTest, WrongSignaturesAreRefusedByTheStore) {
    config::S3Config s3;
    s3.Endpoint = Env("POS_TEST_S3_ENDPOINT");
    s3.BucketName = Env("POS_TEST_S3_BUCKET");
    s3.AccessKeyID = "S3RVER";
    s3.AccessKeySecret = "not-the-secret";
    auto wrong = client::NewFileClient(s3);
    ASSERT_TRUE(wrong);
    auto r = wrong->UploadFile(Background(), "/public/wrong-signature.txt", "x",
                               processor::ObjectAccess::PublicRead, kNoDeadline);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(),
              "object store refused the object: SignatureDoesNotMatch (status code 403)");
    // A store that answers with a refusal is kept apart from one that cannot be reached.
    EXPECT_FALSE(r.error().Is(processor::kStoreUnavailable));
    // Only the secret changes and the key ID stays, so the different outcome comes from the
    // signature.
    s3.AccessKeySecret = "S3RVER";
    auto right = client::NewFileClient(s3);
    EXPECT_TRUE(right->UploadFile(Background(), "/public/right-signature.txt", "x",
                                  processor::ObjectAccess::PublicRead, kNoDeadline));
    EXPECT_EQ(Fetch(s3.Endpoint + "/" + s3.BucketName + "/public/right-signature.txt").status, 200);
    EXPECT_TRUE(right->DeleteObject(Background(), "/public/right-signature.txt", kNoDeadline));
    EXPECT_EQ(Fetch(s3.Endpoint + "/" + s3.BucketName + "/public/right-signature.txt").status, 404);
    EXPECT_TRUE(
        right->DeleteObject(Background(), "/public/right-signature.txt", kNoDeadline));  // gone is fine
    // The object is already gone, yet this fails: a missing object counts as deleted, but a
    // refused request does not.
    EXPECT_FALSE(wrong->DeleteObject(Background(), "/public/right-signature.txt", kNoDeadline));
}

// A store that hangs: the upload gives up after its own time, well before the request's deadline,
// answers 503 naming the store, and takes its record back; when the store resumes and writes the
// object after all, the sweep removes it.
TEST_F(FileTest, AHangingStoreAnswers503AndLeavesNeitherRecordNorObject) {
    // Declared before the server, so that it is still there while the server shuts down.
    HangingStore store;
    TestServer server({}, "error", [&](config::Config& c) {
        c.s3.Endpoint = store.Endpoint();
        // Past the transfer's wait for "100 Continue" (1 s), so that the store was sent the body.
        c.s3.UploadTimeoutInMillisecond = 2000;
        c.s3.OrphanSweepIntervalInSecond = 1;
    });
    auto tenant = SeedTenant(server);
    auto client = server.Client();
    const std::string key = "/public/" + tenant.organization_id.String() + "_hung.png";
    const std::string object = Env("POS_TEST_S3_ENDPOINT") + "/" + Env("POS_TEST_S3_BUCKET") + key;

    auto t0 = std::chrono::steady_clock::now();
    auto r = Upload(*client, tenant.admin.Auth(), "hung.png", "bytes the store writes late");
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, kStoreUnavailableBody);
    EXPECT_LT(took, 5s) << "the request's deadline is 12 s";
    // Asks the database directly, by key, so the count does not depend on what the API chooses to
    // list.
    auto records = [&] {
        return (*server.Pool().ExecRead("SELECT count(*) FROM files WHERE file_name = $1", {db::P(key)}))[0]
            .Int(0);
    };
    EXPECT_EQ(records(), 0);

    // The store resumes, completes the write it was sent, and answers again.
    auto answers = store.Release();
    ASSERT_EQ(answers.size(), 1u);
    // Shows that the late write did succeed; otherwise the 404 awaited below could mean that the
    // object was never there.
    EXPECT_EQ(answers[0], "HTTP/1.1 200 OK");
    // The server's endpoint is fixed, so the working store has to appear on the port that
    // Release() has just given up.
    StoreProxy resumed(0ms, StoreProxy::Mode::Forward, store.Port());
    // Then the sweep finds it (the key's sweeps come 1, 2, 4 ... s apart).
    auto until = std::chrono::steady_clock::now() + 15s;
    // Starts at 200 so that running out of time without a fetch would count as not removed. The
    // loop ends at the first other status or after 15 seconds.
    long status = 200;
    while (std::chrono::steady_clock::now() < until && (status = Fetch(object).status) == 200)
        std::this_thread::sleep_for(200ms);
    EXPECT_EQ(status, 404) << "the late object was not removed";
    // until - 15s gives back the moment the wait began.
    std::printf("hanging store: 503 after %lld ms; the late object removed %lld ms after the store resumed\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - (until - 15s))
                                           .count()));
    EXPECT_EQ(records(), 0);
    auto kept = server.Pool().ExecRead(
        "SELECT failed_at IS NOT NULL, sweeps FROM file_uploads WHERE file_name = $1", {db::P(key)});
    ASSERT_EQ(kept->Size(), 1);  // the key stays taken for the retention
    EXPECT_TRUE((*kept)[0].Bool(0));
    EXPECT_GE((*kept)[0].Int(1), 1);
}

// An upload whose request never finished it nor gave it up (the server died mid-way): once past
// any request's time, the sweep takes its record and object, and past the retention its key.
TEST_F(FileTest, TheSweepRemovesUploadsThatNeverFinished) {
    TestServer server({}, "error", [](config::Config& c) {
        c.s3.OrphanSweepIntervalInSecond = 1;
        // With no retention the key's row may go as soon as the upload is swept, so the test can
        // wait for an empty table.
        c.s3.OrphanRetentionInSecond = 0;
    });
    auto tenant = SeedTenant(server);
    auto client = server.Client();
    auto done = Data(Upload(*client, tenant.admin.Auth(), "kept.png", "a finished upload"));
    auto crashed = Data(Upload(*client, tenant.admin.Auth(), "crashed.png", "written before the crash"));
    const std::string key = crashed["file_name"].get<std::string>();
    // As the dead server left it: record and object there, the upload still noted as under way.
    ASSERT_TRUE(
        server.Pool().ExecWrite("INSERT INTO file_uploads (file_name, started_at) VALUES ($1, now() - "
                                "interval '1 hour')",
                                {db::P(key)}));
    auto until = std::chrono::steady_clock::now() + 10s;
    int64_t left = 1;
    while (std::chrono::steady_clock::now() < until && left > 0) {
        std::this_thread::sleep_for(200ms);
        // Counts every row, so it also shows that the finished upload is not left noted as under
        // way.
        left = (*server.Pool().ExecRead("SELECT count(*) FROM file_uploads", {}))[0].Int(0);
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(client->Get("/api/v1/files/" + crashed["id"].get<std::string>(), tenant.admin.Auth()).status,
              500);
    EXPECT_EQ(Fetch(crashed["file_url"].get<std::string>()).status, 404);
    // The finished upload is the control: the sweep must take only what was noted as unfinished.
    EXPECT_EQ(client->Get("/api/v1/files/" + done["id"].get<std::string>(), tenant.admin.Auth()).status, 200);
    EXPECT_EQ(Fetch(done["file_url"].get<std::string>()).body, "a finished upload");
}

// One I/O thread, a store that answers after two seconds: while uploads wait on it, the thread
// goes on answering other requests; with 16 uploads of 10 MiB in flight the process stays small.
TEST_F(FileTest, SlowStoreNeitherStallsTheIoThreadNorGrowsMemory) {
    // Has to outlast the checks below, whose pauses alone come to 700 + 5 * 100 = 1200 ms, so that
    // the uploads are still waiting during all five rounds.
    StoreProxy slow(2500ms);
    TestServer server({}, "error", [&](config::Config& c) {
        c.s3.Endpoint = slow.Endpoint();
        // With a single thread, an upload that blocked it would hold up the health and list
        // requests too.
        c.server.IoThreads = 1;
    });
    auto tenant = SeedTenant(server);
    // One request body shared by every client, so that the figure is the server's.
    const std::string boundary = "----posTestBoundary7MA4YWxkTrZu0gW";
    const std::string body =
        Form(boundary, {{"file_type", "other"}}, "slow.bin", std::string(10 * kMiB, 'm'));
    auto headers = tenant.admin.Auth();
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    // Taken after the shared body is built, so that its 10 MiB are in both figures and cancel out.
    const long before = RssKiB();

    constexpr int kUploads = 16;
    std::atomic<int> finished{0};
    std::vector<std::future<long>> uploads;
    for (int i = 0; i < kUploads; ++i)
        uploads.push_back(std::async(std::launch::async, [&] {
            auto client = server.Client();
            auto r = client->Post("/api/v1/files/upload", body, headers);
            ++finished;
            return r.status;
        }));

    // Gives the uploads time to arrive and start waiting on the store before anything is measured.
    std::this_thread::sleep_for(700ms);
    long peak = 0;
    auto other = server.Client();
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        auto health = other->Get("/health");
        auto list = other->Get("/api/v1/files/organization", tenant.admin.Auth());
        auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(health.status, 200);
        EXPECT_EQ(list.status, 200);
        // The limit is for both requests together; a blocked thread would keep them waiting for
        // the rest of the store's delay.
        EXPECT_LT(took, 500ms) << "answered after "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                               << " ms";
        peak = std::max(peak, RssKiB());
        std::this_thread::sleep_for(100ms);
    }
    // Guards the measurements: had an upload finished by now, the times and the peak would not be
    // those of 16 in flight.
    EXPECT_EQ(finished.load(), 0) << "the uploads were meant to be in flight meanwhile";
    for (auto& u : uploads) EXPECT_EQ(u.get(), 201);
    std::printf("resident memory with %d uploads of 10 MiB in flight: %ld MiB (%ld MiB before)\n", kUploads,
                peak / 1024, before / 1024);
    // 16 bodies are 160 MiB; a second copy of each upload would add as much again.
    EXPECT_LT((peak - before) / 1024, 300);
    EXPECT_LT(peak / 1024, 450);  // the whole test process, sanitizer shadow and other servers included
}
