/*
 * Makes and checks HMAC-signed tokens: header, payload and signature, each base64url encoded and
 * joined by dots. Sign and Verify both map the algorithm name through Digest and compute the
 * signature with Hmac, which keeps keyed contexts per thread in HmacCache. Verify goes from
 * structure to signature to time limits and returns the payload only at the end. WindowOf and
 * CheckWindow can test the time limits again without repeating the signature work.
 */
#include "util/jwt.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

#include <string>
#include <vector>

#include "util/json.hpp"

namespace pos::util::jwt {
namespace {

// Fetched once: handing OpenSSL 3 the built-in EVP_sha256() makes every HMAC look the
// digest up again under a global lock, which shows on the guarded hot path.
const EVP_MD* Fetched(const char* name) {
    // The handle is kept for the life of the process. A failed fetch gives null, which Sign and
    // Verify treat like an unknown algorithm.
    const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    return md;
}

// Names must match exactly, case included; another name, such as none, gives null and is refused
// by Sign and Verify. The statics are initialised once even when threads race here.
const EVP_MD* Digest(std::string_view alg) {
    static const EVP_MD* sha256 = Fetched("SHA256");
    static const EVP_MD* sha384 = Fetched("SHA384");
    static const EVP_MD* sha512 = Fetched("SHA512");
    if (alg == "HS256") return sha256;
    if (alg == "HS384") return sha384;
    if (alg == "HS512") return sha512;
    return nullptr;
}

// OpenSSL 3's one-shot HMAC() looks the MAC and the digest up by name on every call, under the
// method store's lock. A context per thread and (digest, key) is set up once and re-initialised
// with its key for each token instead.
class HmacCache {
public:
    ~HmacCache() {
        for (auto& e : entries_) EVP_MAC_CTX_free(e.ctx);
        EVP_MAC_free(mac_);
    }
    // Returns a context ready for data, or null on failure. The cache keeps ownership and a later
    // Get may reset or free it, so finish one computation before asking again.
    EVP_MAC_CTX* Get(const EVP_MD* md, std::string_view key) {
        // Comparing digest pointers suffices because Digest hands out the same handles each time.
        // Passing no key restarts the context with the key it already has.
        for (auto& e : entries_)
            if (e.md == md && e.key == key)
                return EVP_MAC_init(e.ctx, nullptr, 0, nullptr) == 1 ? e.ctx : nullptr;
        if (!mac_) mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!mac_) return nullptr;
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac_);
        if (!ctx) return nullptr;
        std::string digest = EVP_MD_get0_name(md);
        // The parameter only points at the characters of digest, which must therefore outlive the
        // init call; length 0 makes OpenSSL measure the string.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest.data(), 0),
                               OSSL_PARAM_construct_end()};
        if (EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1) {
            EVP_MAC_CTX_free(ctx);
            return nullptr;
        }
        // The entry added first goes, however recently it was used. Entry has no destructor, so
        // its context is freed by hand before the erase.
        if (entries_.size() >= kMaxEntries) {
            EVP_MAC_CTX_free(entries_.front().ctx);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({md, std::string(key), ctx});
        return ctx;
    }

private:
    static constexpr size_t kMaxEntries = 4;
    struct Entry {
        const EVP_MD* md;
        std::string key;
        EVP_MAC_CTX* ctx;
    };
    EVP_MAC* mac_ = nullptr;
    std::vector<Entry> entries_;
};

std::string Hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
    // Fibers on one thread share this cache, which works because nothing between Get and
    // EVP_MAC_final parks.
    thread_local HmacCache cache;
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t len = 0;
    EVP_MAC_CTX* ctx = cache.Get(md, key);
    if (ctx && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
        EVP_MAC_final(ctx, out, &len, sizeof out) == 1)
        return std::string(reinterpret_cast<char*>(out), len);
    unsigned int n = 0;  // the one-shot form as a fallback
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &n);
    return std::string(reinterpret_cast<char*>(out), n);
}

// An absent or null claim gives no value, while a non-number also raises malformed. The flag is
// never cleared here, so one flag can collect the outcome of several claims.
std::optional<double> NumericDate(const Json& payload, const char* key, bool& malformed) {
    auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) {
        malformed = true;
        return std::nullopt;
    }
    return it->get<double>();
}

Window ReadWindow(const Json& payload, bool& malformed) {
    return Window{NumericDate(payload, "exp", malformed), NumericDate(payload, "nbf", malformed)};
}

}  // namespace

std::string Base64UrlEncode(std::string_view data) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Three bytes make four characters. One byte left over gives two and two give three, without
    // padding: M is 0x4D, which yields indexes 19 and 16, hence TQ.
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16 |
                     static_cast<unsigned char>(data[i + 1]) << 8 | static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == data.size()) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
    } else if (i + 2 == data.size()) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
    }
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '-') return 62;
        if (c == '_') return 63;
        return -1;
    };
    // A single character left over holds only six bits and cannot make a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        // Old bits may shift out at the top, as only the low ones are read. TQ gives 19 << 6 | 16
        // = 1232; dropping 4 spare bits leaves 77, the letter M. TR leaves spare bits of 1 and is
        // refused below.
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 0xFF);
        }
    }
    // leftover bits must be zero in the canonical encoding
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

Result<std::string> Sign(const OrderedJson& payload, std::string_view secret, std::string_view alg) {
    const EVP_MD* md = Digest(alg);
    if (!md) return Fail(fmt::format("unsupported signing method: {}", alg));
    OrderedJson header = OrderedJson::object();
    header["alg"] = alg;
    header["typ"] = "JWT";
    // The signature covers the encoded text, dot included, so these exact characters must go into
    // the token. exp is not checked here, though Verify refuses a token without it.
    std::string signing_input =
        Base64UrlEncode(json::Dump(header)) + "." + Base64UrlEncode(json::Dump(payload));
    return signing_input + "." + Base64UrlEncode(Hmac(md, secret, signing_input));
}

Result<Json> Verify(std::string_view token, std::string_view secret, double now) {
    // Exactly two dots are required. Without a first dot, d2 becomes npos too, since a search from
    // npos + 1 would wrap to the start.
    auto d1 = token.find('.');
    auto d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
    if (d1 == std::string_view::npos || d2 == std::string_view::npos ||
        token.find('.', d2 + 1) != std::string_view::npos)
        return Fail("token is malformed: token contains an invalid number of segments");
    auto header_text = Base64UrlDecode(token.substr(0, d1));
    if (!header_text) return Fail("token is malformed: could not base64 decode header");
    // With exceptions off, bad text gives a discarded value instead of a throw.
    Json header = Json::parse(*header_text, nullptr, false);
    if (header.is_discarded() || !header.is_object())
        return Fail("token is malformed: could not JSON decode header");
    auto payload_text = Base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1));
    if (!payload_text) return Fail("token is malformed: could not base64 decode claim");
    Json payload = Json::parse(*payload_text, nullptr, false);
    if (payload.is_discarded() || !payload.is_object())
        return Fail("token is malformed: could not JSON decode claim");

    // contains comes first because operator[] on a non-const object inserts a missing key. A
    // missing or non-string alg becomes an empty name, which Digest does not know.
    std::string alg =
        header.contains("alg") && header["alg"].is_string() ? header["alg"].get<std::string>() : "";
    const EVP_MD* md = Digest(alg);
    if (!md)
        return Fail(fmt::format(
            "token is unverifiable: error while executing keyfunc: unexpected signing method: {}", alg));

    auto sig = Base64UrlDecode(token.substr(d2 + 1));
    // Computed over the segments as received, since dumping the parsed JSON again could change
    // spacing or key order.
    std::string expected = Hmac(md, secret, token.substr(0, d2));
    // Sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides.
    // Its running time does not depend on where they differ.
    if (!sig || sig->size() != expected.size() ||
        CRYPTO_memcmp(sig->data(), expected.data(), expected.size()) != 0)
        return Fail("token signature is invalid: signature is invalid");

    bool malformed = false;
    Window window = ReadWindow(payload, malformed);
    if (malformed) return Fail("token is malformed: could not JSON decode claim");
    if (auto in = CheckWindow(window, now); !in) return std::unexpected(in.error());
    return payload;
}

// The flag is dropped, as a payload returned by Verify cannot raise it. In another payload a
// non-number exp reads as absent, which CheckWindow refuses.
Window WindowOf(const Json& payload) {
    bool malformed = false;
    return ReadWindow(payload, malformed);
}

Status CheckWindow(const Window& w, double now) {
    // A token that never expires cannot be taken back: every token must say when it ends.
    if (!w.exp)
        return Fail("token has invalid claims: token is missing required claim: exp claim is required");
    // The window is half open: with nbf 900 and exp 1000, now may run from 900 up to, but not
    // including, 1000.
    if (w.exp && !(now < *w.exp)) return Fail("token has invalid claims: token is expired");
    if (w.nbf && now < *w.nbf) return Fail("token has invalid claims: token is not valid yet");
    return {};
}

// Seconds since 1970 with a fraction, the same unit as exp and nbf.
double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace pos::util::jwt
