/*
 * Turns JSON values, strings, numbers and timestamps into text by appending to a caller's string.
 * Both Dump overloads, DumpTo and Writer::Value lead to one recursive template, Write, which hands
 * strings to AppendString and doubles to AppendNumber. Text that is already JSON travels inside a
 * value as a binary node made by Raw, and Write copies it out untouched. The time functions share
 * AppendWithOffset, which works on a time shifted by the zone offset. Scratch lends out one buffer
 * per thread and falls back to its own when that one is taken.
 */
#include "util/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace pos::json {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
size_t Utf8Length(std::string_view s, size_t i, uint32_t& cp) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else
        return 0;
    // A sequence cut off by the end of the text is invalid, and this check also keeps the loop
    // below inside s.
    if (i + n > s.size()) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with cp = 2, becomes 130 after 82 and
    // 8364 (0x20AC) after AC.
    for (size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (cc & 0x3F);
    }
    // overlong forms, surrogates and out-of-range code points are invalid
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Recurses once per nesting level, so stack use grows with the depth of the value.
template <class J>
void Write(std::string& out, const J& v) {
    using nlohmann::detail::value_t;
    switch (v.type()) {
        case value_t::null:
            out += "null";
            break;
        case value_t::boolean:
            out += v.template get<bool>() ? "true" : "false";
            break;
        case value_t::number_integer:
            out += std::to_string(v.template get<int64_t>());
            break;
        case value_t::number_unsigned:
            out += std::to_string(v.template get<uint64_t>());
            break;
        case value_t::number_float:
            AppendNumber(out, v.template get<double>());
            break;
        case value_t::string:
            AppendString(out, v.template get_ref<const std::string&>());
            break;
        case value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                Write(out, e);
            }
            out += ']';
            break;
        }
        case value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                AppendString(out, it.key());
                out += ':';
                Write(out, it.value());
            }
            out += '}';
            break;
        }
        // Copied without quotes or escaping, so the bytes must already be valid JSON or the whole
        // output is broken.
        case value_t::binary: {
            const auto& raw = v.template get_ref<const typename J::binary_t&>();
            out.append(reinterpret_cast<const char*>(raw.data()), raw.size());
            break;
        }
        case value_t::discarded:
            out += "null";
            break;
    }
}

// Writes exactly two digits and advances p, so 7 gives "07". v must be below 100, and the caller
// provides the room.
void Put2(char*& p, unsigned v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
}

// Hand-rolled: timestamps are written for every row of every list.
void AppendWithOffset(std::string& out, TimePoint t, long offset_seconds) {
    using namespace std::chrono;
    auto local = t + seconds(offset_seconds);
    // Rounding down rather than towards zero keeps in_day non-negative before 1970: one
    // microsecond before the epoch falls on 1969-12-31 with in_day 86399999999, which prints as
    // 23:59:59.999999.
    auto day = floor<days>(local);
    year_month_day ymd{day};
    auto in_day = (local - day).count();  // microseconds
    unsigned us = static_cast<unsigned>(in_day % 1000000);
    auto secs = in_day / 1000000;
    // The longest result takes 32 characters: 19 for date and time, 7 for the fraction, 6 for the
    // offset.
    char buf[48];
    char* p = buf;
    int y = static_cast<int>(ymd.year());
    if (y < 0 || y > 9999) {  // outside RFC 3339; not produced by the service
        out += fmt::format("{:04}", y);
        return;
    }
    Put2(p, static_cast<unsigned>(y / 100));
    Put2(p, static_cast<unsigned>(y % 100));
    *p++ = '-';
    Put2(p, static_cast<unsigned>(ymd.month()));
    *p++ = '-';
    Put2(p, static_cast<unsigned>(ymd.day()));
    *p++ = 'T';
    Put2(p, static_cast<unsigned>(secs / 3600));
    *p++ = ':';
    Put2(p, static_cast<unsigned>(secs / 60 % 60));
    *p++ = ':';
    Put2(p, static_cast<unsigned>(secs % 60));
    if (us != 0) {
        *p++ = '.';
        char frac[6];
        for (int i = 5; i >= 0; --i, us /= 10) frac[i] = static_cast<char>('0' + us % 10);
        // Trailing zeros are dropped, so 1500 microseconds become "001500" and then ".0015". The
        // loop stops because us was not zero, which leaves at least one other digit.
        int n = 6;
        while (frac[n - 1] == '0') --n;
        for (int i = 0; i < n; ++i) *p++ = frac[i];
    }
    if (offset_seconds == 0) {
        *p++ = 'Z';
    } else {
        // The sign is written separately so that the divisions work on a positive number: -12600
        // gives "-03:30". Odd seconds in an offset are dropped.
        long a = offset_seconds < 0 ? -offset_seconds : offset_seconds;
        *p++ = offset_seconds < 0 ? '-' : '+';
        Put2(p, static_cast<unsigned>(a / 3600));
        *p++ = ':';
        Put2(p, static_cast<unsigned>(a % 3600 / 60));
    }
    out.append(buf, p);
}

std::string FormatWithOffset(TimePoint t, long offset_seconds) {
    std::string out;
    AppendWithOffset(out, t, offset_seconds);
    return out;
}

}  // namespace

namespace {
// Bytes copied as they are: printable ASCII other than the quote, the backslash and < > &.
constexpr std::array<bool, 256> kPlain = [] {
    // Bytes from 0x80 up stay false, which sends them to the UTF-8 check in AppendString.
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = true;
    for (unsigned char c : {'"', '\\', '<', '>', '&'}) t[c] = false;
    return t;
}();
}  // namespace

void AppendString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    for (size_t i = 0; i < s.size();) {
        // Runs of plain ASCII, by far the common case, are copied in one go.
        size_t run = i;
        while (run < s.size() && kPlain[static_cast<unsigned char>(s[run])]) ++run;
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
            }
            ++i;
            continue;
        }
        uint32_t cp = 0;
        // On failure just one byte is skipped, so decoding picks up again at the next one. E2 82
        // followed by a quote gives two replacements, and the quote is still escaped.
        size_t n = Utf8Length(s, i, cp);
        if (n == 0) {
            out += "\\ufffd";  // invalid UTF-8 is replaced, never passed through
            ++i;
            continue;
        }
        // Valid in JSON, but older JavaScript treats these two as line ends inside string
        // literals.
        if (cp == 0x2028 || cp == 0x2029) {
            out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    out += '"';
}

void AppendNumber(std::string& out, double d) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    double a = std::fabs(d);
    std::to_chars_result r;
    // Zero is kept out of the scientific branch, since it would otherwise count as smaller than
    // 1e-6.
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
        // e-07 -> e-7, as the usual shortest JSON form writes exponents
        std::string s(buf, r.ptr);
        // to_chars writes at least two exponent digits. In "1e-07" e is 1 and four characters
        // remain from there, so the 0 goes; "1e+21" has no leading zero and stays.
        auto e = s.find('e');
        if (e != std::string::npos && e + 2 < s.size() && s[e + 2] == '0' && s.size() - e == 4)
            s.erase(e + 2, 1);
        out += s;
        return;
    }
    // Shortest digits that read back as the same double, without a decimal point for whole
    // numbers: 5.0 becomes "5".
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

std::string Dump(const Json& value) {
    std::string out;
    Write(out, value);
    return out;
}

void DumpTo(std::string& out, const OrderedJson& value) { Write(out, value); }

std::string Dump(const OrderedJson& value) {
    std::string out;
    // Replies are written from these; skip the first rounds of regrowth.
    if (value.is_structured()) out.reserve(1024);
    Write(out, value);
    return out;
}

std::string FormatTime(TimePoint t) { return FormatWithOffset(t, 0); }

void AppendTime(std::string& out, TimePoint t) {
    out += '"';
    AppendWithOffset(out, t, 0);
    out += '"';
}

// The binary type serves as a carrier that Write recognises. nlohmann's own dump() would render it
// as an object of byte values instead.
OrderedJson Raw(std::string_view text) {
    return OrderedJson::binary(OrderedJson::binary_t::container_type(text.begin(), text.end()));
}

namespace {
thread_local std::string t_scratch;
thread_local bool t_scratch_taken = false;
}  // namespace

// The flag keeps two live objects on one thread from sharing the buffer: a nested one, or one made
// while the first one's fiber is parked, uses own_. Clearing keeps the capacity gained earlier.
Scratch::Scratch() : buffer_(&own_), shared_(!t_scratch_taken) {
    if (shared_) {
        t_scratch_taken = true;
        t_scratch.clear();
        buffer_ = &t_scratch;
    }
}

// Returning early matters: an object using own_ must not clear the flag while the holder of
// t_scratch is still alive.
Scratch::~Scratch() {
    if (!shared_) return;
    if (t_scratch.capacity() > (1u << 20)) std::string().swap(t_scratch);  // not kept for a rare huge reply
    t_scratch_taken = false;
}

Writer& Writer::Value(const Json& j) {
    Sep();
    Write(out_, j);
    return *this;
}

Writer& Writer::Value(const OrderedJson& j) {
    Sep();
    Write(out_, j);
    return *this;
}

// The offset is looked up for t itself, so daylight saving follows the moment being printed.
// Nothing else in tm is used.
std::string FormatTimeLocal(TimePoint t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
    std::tm tm{};
    localtime_r(&secs, &tm);
    return FormatWithOffset(t, tm.tm_gmtoff);
}

// Cut to microseconds, the finest step the formatter prints.
TimePoint Now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace pos::json
