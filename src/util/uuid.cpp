/*
 * Creates, parses, prints and hashes 128-bit identifiers held as 16 bytes in text order. NewV4
 * takes its bytes from a per-thread batch that BatchedRandom refills from OpenSSL, then stamps the
 * version bits. Parse picks the accepted form by length alone and reduces each to 32 hex digits
 * for ParseHex32. A process-wide generation counter, raised in a forked child, tells each thread's
 * batch when it is stale.
 */
#include "util/uuid.hpp"

#include <openssl/rand.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>

namespace pos {
namespace {

// -1 for anything that is not a hex digit.
constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<int8_t>(c - 'A' + 10);
    return t;
}();

// Two digits make one byte: "7f" gives 7 << 4 | 15 = 127. On a bad digit `out` may already be
// partly written, so callers must drop it when this returns false.
bool ParseHex32(std::string_view hex, std::array<uint8_t, 16>& out) {
    if (hex.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        // The cast keeps the index within 0 to 255; a plain char may be negative for bytes above
        // 127.
        int hi = kHexValue[static_cast<unsigned char>(hex[2 * i])];
        int lo = kHexValue[static_cast<unsigned char>(hex[2 * i + 1])];
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Dropping the four hyphens from 36 characters leaves exactly 32. A hyphen anywhere else is copied
// along and then refused as a non-digit.
bool ParseCanonical(std::string_view s, std::array<uint8_t, 16>& out) {
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    char hex[32];  // on the stack: UUIDs are parsed for every row read
    size_t j = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != 8 && i != 13 && i != 18 && i != 23) hex[j++] = s[i];
    return ParseHex32(std::string_view(hex, sizeof hex), out);
}

// Random bytes drawn from OpenSSL in batches: one generator call (and its fork check) per 64
// identifiers instead of one each. A forked child starts from fresh bytes.
std::atomic<uint64_t> g_rand_generation{0};

// Hands out the next n bytes of the calling thread's batch, so no lock is needed. n must not
// exceed the 1024-byte batch. It returns false only when a needed refill fails, leaving the batch
// marked for another try.
bool BatchedRandom(uint8_t* out, size_t n) {
    static const bool registered = [] {
        // Registered once per process, as a static initialiser. Only the child handler is set, so
        // the parent keeps using its batch.
        pthread_atfork(nullptr, nullptr, [] { g_rand_generation.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    struct Batch {
        uint8_t bytes[1024];
        // Starting as fully used forces a refill on the first call.
        size_t used = sizeof bytes;
        uint64_t generation = 0;
    };
    thread_local Batch b;
    uint64_t gen = g_rand_generation.load(std::memory_order_relaxed);
    // With 16-byte draws, the 64th starts at 1008 and ends at 1024, which still fits; the 65th
    // refills. A generation mismatch refills at once, since parent and child would otherwise hand
    // out the same identifiers.
    if (b.used + n > sizeof b.bytes || b.generation != gen) {
        if (RAND_bytes(b.bytes, sizeof b.bytes) != 1) return false;
        b.used = 0;
        b.generation = gen;
    }
    std::memcpy(out, b.bytes + b.used, n);
    b.used += n;
    return true;
}

}  // namespace

Uuid Uuid::NewV4() {
    Uuid u;
    if (!BatchedRandom(u.bytes_.data(), 16)) {
        // OpenSSL's generator failing is near impossible; fall back rather than hand out zeros.
        thread_local std::mt19937_64 gen{std::random_device{}()};
        uint64_t a = gen(), b = gen();
        std::memcpy(u.bytes_.data(), &a, 8);
        std::memcpy(u.bytes_.data() + 8, &b, 8);
    }
    // The high half of byte 6 becomes version 4 and the top two bits of byte 8 become the variant
    // 10: 0xab turns into 0x4b, 0xff into 0xbf. The other 122 bits stay random.
    u.bytes_[6] = (u.bytes_[6] & 0x0f) | 0x40;
    u.bytes_[8] = (u.bytes_[8] & 0x3f) | 0x80;
    return u;
}

std::optional<Uuid> Uuid::Parse(std::string_view s) {
    Uuid u;
    bool ok = false;
    // The accepted lengths are all different: 36 canonical, 45 = 9 + 36 with the prefix, 38 = 36 +
    // 2 braces, 32 bare digits. The length check also keeps the fixed indexes below in range.
    switch (s.size()) {
        case 36:
            ok = ParseCanonical(s, u.bytes_);
            break;
        case 45: {
            // urn:uuid: prefix, matched without regard to case as the usual parsers do
            static constexpr std::string_view kUrn = "urn:uuid:";
            bool prefix = true;
            for (size_t i = 0; i < kUrn.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(s[i])) != kUrn[i]) prefix = false;
            ok = prefix && ParseCanonical(s.substr(9), u.bytes_);
            break;
        }
        case 38:
            ok = s.front() == '{' && s.back() == '}' && ParseCanonical(s.substr(1, 36), u.bytes_);
            break;
        case 32:
            ok = ParseHex32(s, u.bytes_);
            break;
        default:
            break;
    }
    if (!ok) return std::nullopt;
    return u;
}

// A caller cannot tell unreadable text from the text of the nil UUID here; use Parse where that
// matters.
Uuid Uuid::ParseOrNil(std::string_view text) { return Parse(text).value_or(Uuid{}); }

bool Uuid::IsNil() const noexcept {
    for (auto b : bytes_)
        if (b != 0) return false;
    return true;
}

void Uuid::Format(char* out) const {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t j = 0;
    for (size_t i = 0; i < 16; ++i) {
        // j counts characters written, so hyphens fall before bytes 4, 6, 8 and 10. No terminating
        // NUL is added, and `out` needs room for 36 characters.
        if (j == 8 || j == 13 || j == 18 || j == 23) out[j++] = '-';
        out[j++] = kHex[bytes_[i] >> 4];
        out[j++] = kHex[bytes_[i] & 0x0f];
    }
}

std::string Uuid::String() const {
    std::string out(36, '-');
    Format(out.data());
    return out;
}

size_t UuidHash::operator()(const Uuid& u) const noexcept {
    uint64_t a, b;
    std::memcpy(&a, u.Bytes().data(), 8);
    std::memcpy(&b, u.Bytes().data() + 8, 8);
    // Multiplying one half first keeps identifiers with two equal halves from all hashing to zero,
    // as a plain XOR would.
    return static_cast<size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

}  // namespace pos
