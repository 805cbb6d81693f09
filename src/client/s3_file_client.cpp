/*
 * Turns uploads and deletions into signed HTTP requests and sorts the store's answers into results
 * and errors. NewFileClient checks the endpoint before a client is built; UploadFile and
 * DeleteObject both go through Send, which hashes the body, sets up a fresh easy handle and lets a
 * CurlTransfer drive it. Send fails only when no complete answer came; a refusal comes back as a
 * status code, with the reply text beside it, for the caller to judge. Clients keep no state
 * between requests beyond their configuration.
 */
#include "client/s3_file_client.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "client/curl_transfer.hpp"
#include "util/fiber.hpp"

namespace pos::client {
namespace {

using Clock = std::chrono::steady_clock;

// A transfer given no time of its own still ends.
constexpr std::chrono::seconds kDefaultUploadTime{60};
constexpr long kConnectTimeoutMs = 5000;
constexpr size_t kMaxReplyBytes = 64 * 1024;  // an error reply is small; more is not kept

void GlobalInit() {
    static std::once_flag once;
    // curl_global_init belongs before other libcurl use and is wanted once per process, however
    // many clients are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    // Two digits per byte, high half first: 0xAF becomes "af", so the 32 bytes of SHA-256 give 64
    // characters.
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

// The text of <tag>...</tag> in an S3 error reply, or "".
std::string XmlText(std::string_view xml, std::string_view tag) {
    std::string open = fmt::format("<{}>", tag), close = fmt::format("</{}>", tag);
    // A plain text search, not an XML parser: the first match counts and entities stay as written.
    // With tag "Code", "<Code>AccessDenied</Code>" gives "AccessDenied"; a reply cut off before
    // the closing tag gives "".
    auto b = xml.find(open);
    if (b == std::string_view::npos) return {};
    b += open.size();
    auto e = xml.find(close, b);
    if (e == std::string_view::npos) return {};
    return std::string(xml.substr(b, e - b));
}

// What is still to be sent. It is a view, so the content must outlive the transfer.
struct Body {
    std::string_view rest;
};

// libcurl calls this until the body is used up; the 0 returned once `rest` is empty marks the end.
size_t ReadBody(char* buf, size_t size, size_t n, void* user) {
    auto* b = static_cast<Body*>(user);
    size_t k = std::min(size * n, b->rest.size());
    std::copy_n(b->rest.data(), k, buf);
    b->rest.remove_prefix(k);
    return k;
}

size_t KeepReply(char* data, size_t size, size_t n, void* user) {
    auto* reply = static_cast<std::string*>(user);
    size_t len = size * n;
    if (reply->size() < kMaxReplyBytes) reply->append(data, std::min(len, kMaxReplyBytes - reply->size()));
    // The full length is returned even when part was dropped: libcurl takes a smaller count for a
    // write error and would abort the transfer.
    return len;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string EncodeKey(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
    for (char ch : key) {
        // Unsigned, so that bytes above 127 index kHex correctly: the two bytes C3 A9 become
        // "%C3%A9", and a space becomes "%20". Signature V4 wants the digits in upper case.
        auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || c == '/') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

S3FileClient::S3FileClient(const config::FileConfig& config, std::string endpoint)
    : access_key_id_(config.GetAccessKeyID()),
      access_key_secret_(config.GetAccessKeySecret()),
      bucket_(config.GetBucketName()),
      endpoint_(std::move(endpoint)),
      host_url_(config.GetHostURL()) {}

// The checks run in order and the first to fail sets `reason`; an empty reason at the end means
// that the endpoint can be used. Trailing slashes are dropped first because Send puts a slash of
// its own after the endpoint.
std::unique_ptr<S3FileClient> NewFileClient(const config::FileConfig& config) {
    GlobalInit();
    std::string endpoint = config.GetEndpoint();
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    std::string reason;
    CURLU* url = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    if (!url) {
        reason = "out of memory";
    } else if (endpoint.empty()) {
        reason = "no object-store endpoint configured";
    } else if (curl_url_set(url, CURLUPART_URL, endpoint.c_str(), 0) != CURLUE_OK ||
               curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
               curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        reason = "invalid object-store endpoint \"" + endpoint + "\"";
    } else if (std::string_view(scheme) != "http" && std::string_view(scheme) != "https") {
        reason = "object-store endpoint \"" + endpoint + "\" is neither http nor https";
    }
    // Reached on every path, failed or not; these calls accept the null pointers that an early
    // failure leaves.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(url);
    if (!reason.empty()) {
        std::printf("Failed to create AWS session: %s\n", reason.c_str());
        std::fflush(stdout);
        return nullptr;
    }
    return std::make_unique<S3FileClient>(config, std::move(endpoint));
}

std::string S3FileClient::GetPublicURL(const std::string& key) const {
    if (key.empty()) return {};
    // The separators have to come from host_url_ and the key. With bucket "photos", the key "/a
    // b.png" adds "photos/a%20b.png" to host_url_.
    return host_url_ + bucket_ + EncodeKey(key);
}

Result<long> S3FileClient::Send(const Ctx& ctx, const char* method, const std::string& key,
                                std::string_view content, const char* acl, Deadline until,
                                std::string& reply) {
    // Hashing 10 MiB is CPU work: off the I/O thread.
    std::string payload_hash;
    if (content.empty()) {
        // No content, as for a DELETE, still needs the hash of zero bytes in its header, but that
        // is too little work to hand to another thread.
        payload_hash = Sha256Hex({});
    } else {
        fiber::RunBlocking([&] { payload_hash = Sha256Hex(content); });
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return Fail("object store: out of memory");
    CURL* c = easy.get();
    // The key may start with a slash or not: in bucket "photos", "a.png" and "/a.png" both give
    // "/photos/a.png".
    const std::string path = "/" + bucket_ + (key.starts_with('/') ? "" : "/") + EncodeKey(key);
    const std::string url = endpoint_ + path;
    // libcurl writes its message here during the transfer, so the buffer has to live as long as
    // the handle may use it.
    std::string error(CURL_ERROR_SIZE, '\0');
    Body body{content};

    curl_slist* headers = nullptr;
    // Both are signed; an emptied header ("Expect:") would be signed but not sent, so none is.
    headers = curl_slist_append(headers, ("x-amz-content-sha256: " + payload_hash).c_str());
    if (headers && acl) headers = curl_slist_append(headers, acl);
    // libcurl keeps a pointer to the list and makes no copy, so header_list holds it until Send
    // returns.
    std::unique_ptr<curl_slist, ListDeleter> header_list(headers);
    if (!headers) return Fail("object store: out of memory");

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Without this libcurl would fold "/./" and "/../" inside the path, and the request would name
    // another key than the one given.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    // Keeps libcurl from using signals, which do not suit a process with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error.data());
    if (std::string_view(method) == "PUT") {
        // UPLOAD makes the request a PUT, and the size given below lets libcurl announce the
        // length of the body in advance.
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadBody);
        curl_easy_setopt(c, CURLOPT_READDATA, &body);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(content.size()));
    } else {
        // Replaces only the method word; no body is set up on this branch.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &KeepReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_AWS_SIGV4, "aws:amz:us-east-1:s3");
    // With AWS_SIGV4 set, the user name and password serve as the key id and the secret of the
    // signature.
    curl_easy_setopt(c, CURLOPT_USERNAME, access_key_id_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, access_key_secret_.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);

    if (until == kNoDeadline) until = Clock::now() + kDefaultUploadTime;
    CurlTransfer transfer;
    // Leaving Run (and then this scope) abandons the transfer and closes its connection: the
    // store never gets the rest of a body it was still reading.
    CURLcode rc = transfer.Run(c, until);
    if (rc != CURLE_OK) {
        // Read as a C string, so the zero fill is not taken along. It is empty when libcurl wrote
        // no message, as when Run itself gave up at `until`; the generic text for the code then
        // stands in.
        std::string detail = error.c_str();
        if (detail.empty()) detail = curl_easy_strerror(rc);
        ctx.log.Warnf("object store: {} {}: {}", method, path, detail);
        return Fail(Error(rc == CURLE_OPERATION_TIMEDOUT ? "object store did not answer in time"
                                                         : "object store unavailable",
                          processor::kStoreUnavailable));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Logged here but still returned as a value, since the meaning depends on the caller:
    // DeleteObject takes a 404 for success.
    if (status < 200 || status > 299) {
        std::string code = XmlText(reply, "Code"), message = XmlText(reply, "Message");
        ctx.log.Warnf("object store: {} {}: status code {} {} {}", method, path, status, code, message);
    }
    return status;
}

Result<std::string> S3FileClient::UploadFile(const Ctx& ctx, const std::string& key, std::string_view content,
                                             processor::ObjectAccess access, Deadline until) {
    std::string reply;
    auto status =
        Send(ctx, "PUT", key, content,
             access == processor::ObjectAccess::Private ? "x-amz-acl: private" : "x-amz-acl: public-read",
             until, reply);
    if (!status) return Fail(status.error());
    if (*status >= 200 && *status <= 299) return GetPublicURL(key);
    // The store's error code ("AccessDenied") names no bucket or key; its message may.
    std::string code = XmlText(reply, "Code");
    // Only server errors carry kStoreUnavailable; the refusals below, such as a 403, do not.
    if (*status >= 500)
        return Fail(Error(fmt::format("object store unavailable (status code {})", *status),
                          processor::kStoreUnavailable));
    if (code.empty()) return Fail(fmt::format("object store refused the object (status code {})", *status));
    return Fail(fmt::format("object store refused the object: {} (status code {})", code, *status));
}

Status S3FileClient::DeleteObject(const Ctx& ctx, const std::string& key, Deadline until) {
    std::string reply;
    auto status = Send(ctx, "DELETE", key, {}, nullptr, until, reply);
    if (!status) return Fail(status.error());
    // A missing object is what the caller wanted, so deleting the same key twice succeeds both
    // times.
    if ((*status >= 200 && *status <= 299) || *status == 404) return {};
    return Fail(Error(fmt::format("object store did not delete the object (status code {})", *status),
                      *status >= 500 ? processor::kStoreUnavailable : std::string_view{}));
}

}  // namespace pos::client
