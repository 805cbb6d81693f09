/*
 * Makes webhook secrets, signs messages with them and encrypts them for storage. NewSecret gives a
 * secret in its text form, which SecretBox::Seal turns into a storable string and Open brings
 * back; SecretKey then extracts the raw bytes that Sign takes as its key. The base64 pair
 * underlies all of these. Apart from the key that a SecretBox derives in its constructor, nothing
 * is kept between calls.
 */
#include "webhook/signing.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace pos::webhook {
namespace {

// NewSecret writes it and SecretKey requires it, so a change would make secrets already handed out
// unreadable.
constexpr std::string_view kSecretPrefix = "whsec_";
// In bytes. Seal and Open both split the sealed data by these sizes, so values already stored
// depend on them.
constexpr int kNonce = 12, kTag = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

// Each three bytes become four characters of six bits, and one or two bytes left over are padded
// with "=". The single byte "M" (77) gives the values 19 and 16, so "TQ==".
std::string Base64Encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise set all
        // the higher bits.
        uint32_t n = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < data.size()) {
        uint32_t n = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Takes the standard and the URL-safe alphabet, padded or not; any other character, white space
// included, gives nullopt. Empty text decodes to an empty string, so callers that need bytes check
// for that themselves.
std::optional<std::string> Base64Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+' || ch == '-')
            v = 62;
        else if (ch == '/' || ch == '_')
            v = 63;
        else
            return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // A byte is written once eight bits are waiting. For "TQ", 19 and 16 make acc 1232 with 12
        // bits, and 1232 >> 4 is 77, "M"; the last 4 bits are dropped. Bits shifted out of the top
        // of acc were written earlier.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

// The 32 bytes become 44 characters, 50 with the prefix. If the generator fails this throws, so no
// predictable secret is ever returned.
std::string NewSecret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for a webhook secret");
    return std::string(kSecretPrefix) + Base64Encode({reinterpret_cast<const char*>(bytes), sizeof bytes});
}

// Any non-empty base64 after the prefix is accepted; the key's length is not checked.
std::optional<std::string> SecretKey(std::string_view secret) {
    if (!secret.starts_with(kSecretPrefix)) return std::nullopt;
    auto key = Base64Decode(secret.substr(kSecretPrefix.size()));
    if (!key || key->empty()) return std::nullopt;
    return key;
}

// The id, timestamp and body must be exactly those sent, or the receiver's own calculation will
// not match. The result has 47 characters: "v1," and 44 for the 32-byte digest.
std::string Sign(std::string_view key, std::string_view id, std::string_view timestamp,
                 std::string_view body) {
    std::string content;
    content.reserve(id.size() + timestamp.size() + body.size() + 2);
    content.append(id).append(".").append(timestamp).append(".").append(body);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(content.data()), content.size(), mac, &len);
    return "v1," + Base64Encode({reinterpret_cast<const char*>(mac), len});
}

// Empty text leaves the box unusable: Seal then throws and Open gives nullopt. Other text is
// hashed with SHA-256, whose 32 bytes are the key size AES-256 takes. A change to the configured
// text or the prefix makes everything sealed before unreadable.
SecretBox::SecretBox(std::string_view configured_key) {
    if (configured_key.empty()) return;
    // Domain-separated, so the same text used elsewhere gives another key.
    std::string material = "pos webhook secrets v1:";
    material.append(configured_key);
    unsigned int len = 0;
    usable_ =
        EVP_Digest(material.data(), material.size(), key_, &len, EVP_sha256(), nullptr) == 1 && len == 32;
}

std::string SecretBox::Seal(std::string_view plain) const {
    if (!usable_) throw std::logic_error("webhook secret key not configured");
    // GCM loses its protection if a nonce is used twice under one key, so each call draws a new
    // one. Sealing the same text twice therefore gives different results.
    unsigned char nonce[kNonce];
    if (RAND_bytes(nonce, kNonce) != 1) throw std::runtime_error("no random bytes for a nonce");
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> c(EVP_CIPHER_CTX_new());
    // GCM ciphertext is as long as its plain text, so the size is known at once: a 50-character
    // secret takes 12 + 50 + 16 = 78 bytes, 104 in base64.
    std::string out(kNonce + plain.size() + kTag, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::copy_n(nonce, kNonce, o);
    int n = 0, tail = 0;
    if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key_, nonce) != 1 ||
        EVP_EncryptUpdate(c.get(), o + kNonce, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.get(), o + kNonce + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTag, o + kNonce + plain.size()) != 1)
        throw std::runtime_error("sealing a webhook secret failed");
    return Base64Encode(out);
}

// Bad base64, short data, another key and altered data all give nullopt and are not told apart.
std::optional<std::string> SecretBox::Open(std::string_view sealed) const {
    if (!usable_) return std::nullopt;
    auto raw = Base64Decode(sealed);
    // Guards the unsigned subtraction below, which would wrap. Exactly 28 bytes is valid and holds
    // an empty text.
    if (!raw || raw->size() < static_cast<size_t>(kNonce + kTag)) return std::nullopt;
    const auto* r = reinterpret_cast<const unsigned char*>(raw->data());
    const size_t body = raw->size() - kNonce - kTag;
    std::string out(body, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> c(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    unsigned char tag[kTag];
    std::copy_n(r + kNonce + body, kTag, tag);
    // The tag must be set before EVP_DecryptFinal_ex, the call that verifies it. Until then the
    // bytes in out are unproven, so a failure drops them.
    if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key_, r) != 1 ||
        EVP_DecryptUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n, r + kNonce,
                          static_cast<int>(body)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1 ||
        EVP_DecryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1)
        return std::nullopt;
    return out;
}

}  // namespace pos::webhook
