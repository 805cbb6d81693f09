/*
 * Reads UTF-8 as code points, measures them in printer columns and breaks text into lines that fit
 * the paper. Wrap and the string form of Width decode their input first, so widths and cuts are
 * worked out on whole characters rather than bytes, and Encode turns the result back into UTF-8.
 * Nothing is kept between calls, and malformed input yields replacement characters instead of an
 * error.
 */
#include "receipt/text.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pos::receipt::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// East Asian Width W and F ranges (Unicode 15), merged where adjacent.
constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CD5}, {0x1B000, 0x1B2FB},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F19A}, {0x1F200, 0x1F64F}, {0x1F680, 0x1FAFF},
    {0x20000, 0x3FFFD},
};

}  // namespace

std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = kReplacement;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            // Lead bytes C0 and C1 could begin only overlong forms and F5 and above only values
            // past U+10FFFF, so they never get here and count as one bad byte each, as does a
            // stray continuation byte.
            const size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            size_t k = 1;
            for (; k < need && i + k < s.size(); ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                if ((c & 0xC0) != 0x80) break;
                v = (v << 6) | (c & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            const char32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
            if (k == need && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
                len = need;
            } else {
                // The bytes that did fit are skipped together with the lead byte, and reading
                // resumes at the one that did not. E2 82 41 stops with k = 2, giving one U+FFFD
                // and then 'A', so a cut-off character does not swallow the next one.
                len = std::max<size_t>(k, 1);
            }
        }
        // Done after decoding so that the two-byte C1 controls and the line and paragraph
        // separators are caught too. Wrap relies on it: a tab or line break in the input becomes
        // an ordinary word boundary.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) cp = U' ';
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The lead byte carries the high bits and each later byte six more: U+20AC becomes E2 82 AC.
void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Encode(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) Append(out, cp);
    return out;
}

std::string Clean(std::string_view s) { return Encode(Decode(s)); }

int Width(char32_t cp) {
    if (cp < 0x1100) return 1;
    // Finds the first range that starts after cp, so the one before it is the only range that can
    // hold cp; kWide must stay sorted and free of overlaps. U+4E2D steps back to 4E00-9FFF and is
    // wide, while U+2600 steps back to 25FD-25FE, lies past its end and is narrow.
    auto it = std::ranges::upper_bound(kWide, cp, {}, &std::pair<char32_t, char32_t>::first);
    if (it == std::begin(kWide)) return 1;
    --it;
    return cp <= it->second ? 2 : 1;
}

int Width(std::string_view s) {
    int w = 0;
    for (char32_t cp : Decode(s)) w += Width(cp);
    return w;
}

std::vector<std::string> Wrap(std::string_view s, int width) {
    std::vector<std::string> lines;
    if (width < 2) width = 2;  // a wide character must fit somewhere
    std::u32string line;
    int line_w = 0;
    auto flush = [&] {
        if (!line.empty()) lines.push_back(Encode(line));
        line.clear();
        line_w = 0;
    };
    const std::u32string cps = Decode(s);
    for (size_t i = 0; i < cps.size();) {
        if (cps[i] == U' ') {
            ++i;
            continue;
        }
        size_t j = i;
        int word_w = 0;
        while (j < cps.size() && cps[j] != U' ') word_w += Width(cps[j++]);
        const std::u32string_view word(cps.data() + i, j - i);
        i = j;
        // The extra column is the space before the word. With width 8, "Nasi" (4) and "goreng" (6)
        // would need 11, so the second word starts a new line.
        if (line_w > 0 && line_w + 1 + word_w <= width) {
            line.push_back(U' ');
            line += word;
            line_w += 1 + word_w;
            continue;
        }
        flush();
        if (word_w <= width) {
            line = word;
            line_w = word_w;
            continue;
        }
        // Longer than a whole line: cut it at character boundaries.
        for (char32_t cp : word) {
            // The last piece stays open, so the next word may join it: at width 4, "abcdefghij k"
            // gives "abcd", "efgh" and "ij k". A wide character that would straddle the edge moves
            // down whole, leaving one column unused.
            if (line_w + Width(cp) > width) flush();
            line.push_back(cp);
            line_w += Width(cp);
        }
    }
    flush();
    return lines;
}

}  // namespace pos::receipt::text
