/*
 * Posts one webhook body to a URL and reports how it went in a SendResult. Send has UrlProblem
 * judge the URL, Parse split it and Resolve look the host up and test its addresses with
 * IsPublicAddress; then curl connects to the address found. The steps must keep this order,
 * because the address pinned into curl has to be the one that was judged. The one piece of state
 * these functions share between calls is the once flag for curl's global setup.
 */
#include "webhook/sender.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "client/curl_transfer.hpp"
#include "util/fiber.hpp"

namespace pos::webhook {
namespace {

using Clock = std::chrono::steady_clock;
// Counted in bytes. UrlProblem spells the same number out in its message, so the two change
// together.
constexpr size_t kMaxUrl = 2048;

// curl's global setup must come before its other calls and is not thread-safe in every libcurl
// build, so one thread does it while others wait. UrlProblem and Send both call this, as either
// may be the first one used.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl objects must be released by curl's own functions, so the unique_ptrs below name one of
// these three deleters.
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct UrlParts {
    std::string scheme, host, port;
    bool has_credentials = false;
};

// With no flags set, curl's parser rejects a URL that has no scheme, and that gives nullopt. Using
// curl's parser also keeps this reading of host and port in line with the one the transfer makes
// later.
std::optional<UrlParts> Parse(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts out;
    // curl_url_get hands over a string that must be freed with curl_free, so the text is copied
    // first. A part the URL lacks gives false and leaves the target string as it was.
    const auto part = [&](CURLUPart p, std::string& into, unsigned flags = 0) {
        char* v = nullptr;
        if (curl_url_get(u.get(), p, &v, flags) != CURLUE_OK) return false;
        into = v;
        curl_free(v);
        return true;
    };
    if (!part(CURLUPART_SCHEME, out.scheme) || !part(CURLUPART_HOST, out.host)) return std::nullopt;
    std::string ignored;
    // A user name without a password counts as credentials too.
    out.has_credentials = part(CURLUPART_USER, ignored) || part(CURLUPART_PASSWORD, ignored);
    // Fills in the scheme's own port when the URL gives none, 443 for https, because the lookup
    // and the pin in Send both need a number.
    if (!part(CURLUPART_PORT, out.port, CURLU_DEFAULT_PORT)) return std::nullopt;
    for (auto& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Compares the top bits of two numbers in host byte order: 0xac140101 and 0xac100000 with 12 bits
// both give 0xac1, so the address is in that network. Zero bits is answered first, since shifting
// a 32-bit value by 32 is undefined.
bool InV4(uint32_t a, uint32_t net, int bits) {
    return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits));
}

bool PublicV4(uint32_t a) {
    struct Range {
        uint32_t net;
        int bits;
    };
    // Each entry is a network and its prefix length: {0x0a000000, 8} spans 0x0a000000 to
    // 0x0affffff.
    static constexpr Range kBlocked[] = {
        {0x00000000, 8},  {0x0a000000, 8},  {0x64400000, 10}, {0x7f000000, 8},  {0xa9fe0000, 16},
        {0xac100000, 12}, {0xc0000000, 24}, {0xc0000200, 24}, {0xc0586300, 24}, {0xc0a80000, 16},
        {0xc6120000, 15}, {0xc6336400, 24}, {0xcb007100, 24}, {0xe0000000, 4},  {0xf0000000, 4},
    };
    for (const auto& r : kBlocked)
        if (InV4(a, r.net, r.bits)) return false;
    return true;
}

// Forms that embed an IPv4 address are judged by that address, so a private IPv4 target does not
// pass by being written as IPv6. These tests come before the last line, which would refuse all
// mapped addresses for their leading zero bytes.
bool PublicV6(const in6_addr& addr) {
    const uint8_t* b = addr.s6_addr;
    const auto v4_at = [&](int at) {
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    static constexpr uint8_t kZero[16] = {};
    if (std::memcmp(b, kZero, 15) == 0) return false;  // :: and ::1
    // ::ffff:a.b.c.d, ::a.b.c.d and 64:ff9b::a.b.c.d carry an IPv4 address
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static constexpr uint8_t kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, kMapped, 12) == 0 || std::memcmp(b, kZero, 12) == 0 || std::memcmp(b, kNat64, 12) == 0)
        return PublicV4(v4_at(12));
    if (b[0] == 0xff) return false;                                                       // multicast
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;                              // link-local
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;                              // site-local
    if ((b[0] & 0xfe) == 0xfc) return false;                                              // unique local
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;       // documentation
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) return false;       // Teredo
    // The IPv4 address follows the two-byte prefix here, hence offset 2 and not 12: bytes 20 02 0a
    // 00 00 01 hold 0x0a000001, which is refused.
    if (b[0] == 0x20 && b[1] == 0x02) return PublicV4(v4_at(2));                          // 6to4
    if (b[0] == 0x01 && b[1] == 0x00 && std::memcmp(b + 2, kZero, 6) == 0) return false;  // discard
    // First bytes 0x20 to 0x3f pass, so a range not named above is refused by default.
    return (b[0] & 0xe0) == 0x20;  // global unicast only
}

// curl calls this for each piece of the reply, and a return other than the length given ends the
// transfer with CURLE_WRITE_ERROR. With 65,000 bytes held and 1,000 arriving, 536 are kept and the
// reply stops at exactly 65,536, which is how Send recognises the cut.
size_t KeepReply(char* data, size_t size, size_t n, void* user) {
    auto* reply = static_cast<std::string*>(user);
    const size_t len = size * n;
    if (reply->size() + len > kMaxReadBytes) {
        reply->append(data, kMaxReadBytes - reply->size());
        return 0;  // read no further: the transfer ends here
    }
    reply->append(data, len);
    return len;
}

// Resolve fills exactly one of the two, so an empty address means there is an error to report.
struct Resolved {
    std::string address;  // numeric text of the address to connect to
    std::string error;
};

// Every address the name has must be allowed; the first is the one connected to.
Resolved Resolve(const std::string& host, const std::string& port, bool allow_private) {
    std::string name = host;
    // The URL's host keeps the brackets of an IPv6 literal, while getaddrinfo wants the bare
    // address.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = 0;
    // getaddrinfo blocks until the resolver answers, so it goes through RunBlocking instead of
    // being called on the fiber directly.
    fiber::RunBlocking([&] { rc = ::getaddrinfo(name.c_str(), port.c_str(), &hints, &found); });
    if (rc != 0) return {{}, std::string("could not resolve host: ") + ::gai_strerror(rc)};
    Resolved out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (!allow_private && !IsPublicAddress(a->ai_addr)) {
            // An allowed address may already be stored from an earlier entry. Clearing it makes a
            // mix of public and private answers a refusal, whatever their order.
            out.address.clear();
            out.error = "target address is not public";
            break;
        }
        if (out.address.empty()) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* raw =
                a->ai_family == AF_INET6
                    ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr)
                    : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
            // The brackets keep the colons of an IPv6 address apart from those that separate host,
            // port and address in Send's pin.
            if (::inet_ntop(a->ai_family, raw, text, sizeof text))
                out.address = a->ai_family == AF_INET6 ? fmt::format("[{}]", text) : std::string(text);
        }
    }
    ::freeaddrinfo(found);
    if (out.address.empty() && out.error.empty()) out.error = "could not resolve host";
    return out;
}

}  // namespace

// Address families other than IPv4 and IPv6 count as not public. The pointer must lead to the full
// structure for its family, as it is cast to that type.
bool IsPublicAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return PublicV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return PublicV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

// The text completes a sentence whose subject the caller supplies, as Send does with "url ". No
// name is looked up here, so a URL that passes may still be refused by Send.
std::optional<std::string> UrlProblem(std::string_view url) {
    GlobalInit();
    if (url.size() > kMaxUrl) return "must be at most 2048 characters";
    auto parts = Parse(url);
    if (!parts) return "must be an absolute http or https URL";
    if (parts->scheme != "http" && parts->scheme != "https") return "must use http or https";
    if (parts->host.empty()) return "must name a host";
    if (parts->has_credentials) return "must not carry credentials";
    return std::nullopt;
}

SendResult Send(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view body, const SendOptions& options) {
    GlobalInit();
    SendResult out;
    const auto started = Clock::now();
    // Every return goes through this, so refused and failed attempts carry a duration as well.
    const auto finish = [&]() -> SendResult& {
        out.took = Clock::now() - started;
        return out;
    };
    if (auto problem = UrlProblem(url)) {
        out.refused = true;
        out.error = "url " + *problem;
        return finish();
    }
    auto parts = Parse(url);
    auto target = Resolve(parts->host, parts->port, options.allow_private_targets);
    if (target.address.empty()) {
        // A refusal is recognised by the exact text Resolve writes, so both strings must change
        // together. A failed lookup is an error but not a refusal.
        out.refused = target.error == "target address is not public";
        out.error = target.error;
        return finish();
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        out.error = "out of memory";
        return finish();
    }
    CURL* c = easy.get();
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    list = curl_slist_append(list, "Content-Type: application/json");
    list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    std::unique_ptr<curl_slist, ListDeleter> header_list(list);
    // Only the checked address is connected to, whatever a second lookup would answer.
    const std::string pin = parts->host + ":" + parts->port + ":" + target.address;
    curl_slist* resolve = curl_slist_append(nullptr, pin.c_str());
    std::unique_ptr<curl_slist, ListDeleter> resolve_list(resolve);
    // curl writes up to CURL_ERROR_SIZE bytes into the error buffer, so it gets its full size now.
    // Filled with zeros, it reads as empty when curl wrote nothing.
    std::string reply, error(CURL_ERROR_SIZE, '\0');

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    // Keeps curl from using signals for its timeouts, since they would act on the whole process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to a host that was never resolved or judged, so a 3xx reply is final
    // and does not count as success.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // never a proxy from the environment
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy a body given this way, so it must stay valid until Run returns. The size
    // is set separately because a string_view need not end in NUL.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "pos-webhooks/1");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &KeepReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));

    client::CurlTransfer transfer;
    // The deadline counts from the start of Send, so the lookup uses up the same allowance: of 10
    // s, a lookup of 3 s leaves 7.
    const CURLcode rc = transfer.Run(c, started + options.timeout, options.cancel, &out.cancelled);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    out.excerpt = reply.substr(0, std::min(reply.size(), kKeptBytes));
    // A reply cut at the read limit still counts by its status.
    const bool cut_by_us = rc == CURLE_WRITE_ERROR && reply.size() >= kMaxReadBytes;
    if (rc != CURLE_OK && !cut_by_us) {
        // c_str() stops at the first NUL and so drops the unused rest of the buffer. The tests
        // below replace curl's wording, with cancellation last so that it wins over a timeout.
        out.error = error.c_str();
        if (out.error.empty()) out.error = curl_easy_strerror(rc);
        if (rc == CURLE_OPERATION_TIMEDOUT) out.error = "timed out";
        if (out.cancelled) out.error = "stopped";
        // A status may have arrived before the time ran out midway through the reply. It is
        // cleared for a timeout or a stop and kept for other failures.
        out.status = rc == CURLE_OPERATION_TIMEDOUT || out.cancelled ? 0 : out.status;
    }
    return finish();
}

}  // namespace pos::webhook
