#include "validator/validation.hpp"

#include <cstdint>

namespace pos::validator {
namespace {

bool IsSpaceRune(uint32_t r) {
    switch (r) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return r >= 0x2000 && r <= 0x200A;
    }
}

// Length of the UTF-8 white-space character starting at s[i], 0 when there is none.
size_t SpaceAt(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return IsSpaceRune(c) ? 1 : 0;
    size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    uint32_t r = c & (n == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < n; ++k) r = r << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return IsSpaceRune(r) ? n : 0;
}

// Length of the UTF-8 white-space character ending at s[end - 1], 0 when there is none.
size_t SpaceBefore(std::string_view s, size_t end) {
    for (size_t n = 1; n <= 3 && n <= end; ++n) {
        size_t start = end - n;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;  // inside a character
        return SpaceAt(s, start) == n ? n : 0;
    }
    return 0;
}

}  // namespace

// White space as Unicode defines it, so a no-break space alone is still blank.
std::string Trim(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end) {
        size_t n = SpaceAt(s, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        size_t n = SpaceBefore(s, end);
        if (n == 0) break;
        end -= n;
    }
    return std::string(s.substr(begin, end - begin));
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }

}  // namespace pos::validator
