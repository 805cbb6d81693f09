/*
 * Finds the UTC offset a named zone has at an instant and prints the local minute. FormatMinute
 * asks Locate for the zone; Locate checks the name, reads the zone file and keeps the parsed
 * result per thread. Parsing yields a sorted transition table, a starting offset and possibly a
 * POSIX rule, and Zone::OffsetAt picks among the three. Malformed input is refused while parsing,
 * so the lookup does no checks of its own.
 */
#include "util/time_zone.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

namespace pos::tz {
namespace {

using namespace std::chrono;

constexpr std::string_view kZoneDir = "/usr/share/zoneinfo/";

uint32_t Be32(std::string_view b, size_t at) {
    // Big-endian. Going through uint8_t keeps a byte of 0x80 or more from being sign-extended over
    // the others. Nothing is bounds-checked here: the caller makes sure that four bytes exist at
    // `at`.
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
int64_t Be64(std::string_view b, size_t at) {
    return static_cast<int64_t>((uint64_t(Be32(b, at)) << 32) | Be32(b, at + 4));
}

// The POSIX rule's reader: one cursor over the text.
struct RuleReader {
    std::string_view s;
    size_t i = 0;

    bool Done() const { return i >= s.size(); }
    // The '\0' past the end matches none of the characters the parser asks for, so Take fails
    // there without a separate end check.
    char Peek() const { return Done() ? '\0' : s[i]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++i;
        return true;
    }
    // A zone abbreviation: three or more letters, or anything but '>' between '<' and '>'.
    bool Name() {
        if (Take('<')) {
            // The name is only checked and skipped, never stored. "<+03>-3" passes with exactly
            // three characters between the brackets.
            size_t close = s.find('>', i);
            if (close == std::string_view::npos || close - i < 3) return false;
            i = close + 1;
            return true;
        }
        size_t from = i;
        while (!Done() && std::isalpha(static_cast<unsigned char>(Peek()))) ++i;
        return i - from >= 3;
    }
    std::optional<int> Number(int max) {
        size_t from = i;
        int v = 0;
        // Stopping after four digits keeps v at 9999 or less, so it cannot overflow before the
        // comparison with max.
        while (!Done() && std::isdigit(static_cast<unsigned char>(Peek())) && i - from < 4)
            v = v * 10 + (s[i++] - '0');
        if (i == from || v > max) return std::nullopt;
        return v;
    }
    // [+-]hh[:mm[:ss]] as seconds; the sign is read, not inverted.
    std::optional<int32_t> Time(int max_hours) {
        int sign = 1;
        if (Take('-'))
            sign = -1;
        else
            Take('+');
        auto h = Number(max_hours);
        if (!h) return std::nullopt;
        int32_t out = *h * 3600;
        if (Take(':')) {
            auto m = Number(59);
            if (!m) return std::nullopt;
            out += *m * 60;
            if (Take(':')) {
                auto sec = Number(59);
                if (!sec) return std::nullopt;
                out += *sec;
            }
        }
        // The sign covers minutes and seconds too: "-9:30" gives -(32400 + 1800) = -34200.
        return sign * out;
    }
};

// Days since 1970-01-01 of a civil date.
int64_t Days(int y, unsigned m, unsigned d) {
    return sys_days(year_month_day(year(y), month(m), day(d))).time_since_epoch().count();
}
bool Leap(int y) { return year(y).is_leap(); }

}  // namespace

std::optional<Zone::Rule> Zone::ParseRule(std::string_view text) {
    RuleReader r{text};
    Rule rule;
    if (!r.Name()) return std::nullopt;
    auto std_off = r.Time(24);
    if (!std_off) return std::nullopt;
    // "CET-1" reads as -3600 and is stored as 3600, one hour east.
    rule.std_offset = -*std_off;  // POSIX counts west of UTC
    if (r.Done()) return rule;
    if (!r.Name()) return std::nullopt;
    rule.has_dst = true;
    rule.dst_offset = rule.std_offset + 3600;
    // The daylight offset is optional: a comma straight after the name starts the dates and leaves
    // the default of one hour ahead of standard time.
    if (r.Peek() != ',' && !r.Done()) {
        auto dst_off = r.Time(24);
        if (!dst_off) return std::nullopt;
        rule.dst_offset = -*dst_off;
    }
    if (r.Done()) {
        // No dates given: the customary United States rule.
        rule.start = {'M', 3, 2, 0, 7200};
        rule.end = {'M', 11, 1, 0, 7200};
        return rule;
    }
    auto date = [&](Rule::Date& d) -> bool {
        if (!r.Take(',')) return false;
        if (r.Take('M')) {
            auto m = r.Number(12);
            if (!m || *m < 1 || !r.Take('.')) return false;
            // Week 5 stands for the last such weekday of the month, even when there are only four;
            // Rule::OffsetAt steps back in that case.
            auto w = r.Number(5);
            if (!w || *w < 1 || !r.Take('.')) return false;
            auto wd = r.Number(6);
            if (!wd) return false;
            d = {'M', *m, *w, *wd, 7200};
        } else if (r.Take('J')) {
            auto n = r.Number(365);
            if (!n || *n < 1) return false;
            d = {'J', *n, 0, 0, 7200};
        } else {
            auto n = r.Number(365);
            if (!n) return false;
            d = {'D', *n, 0, 0, 7200};
        }
        if (r.Take('/')) {
            // Hours run to 167 with either sign, so a change may fall days before or after the
            // date it is attached to.
            auto t = r.Time(167);
            if (!t) return false;
            d.time = *t;
        }
        return true;
    };
    // Leftover text fails the whole rule, as does a missing start or end date.
    if (!date(rule.start) || !date(rule.end) || !r.Done()) return std::nullopt;
    return rule;
}

seconds Zone::Rule::OffsetAt(sys_seconds t) const {
    if (!has_dst) return seconds(std_offset);
    // The day a date names in year y, as days since the epoch.
    auto day_of = [](const Date& d, int y) -> int64_t {
        // 'J' days skip February 29, so from day 60 on a leap year needs one more: J60 is March 1
        // in every year. 'D' counts the leap day, so D59 is February 29 in a leap year.
        if (d.kind == 'J') return Days(y, 1, 1) + d.a - 1 + (Leap(y) && d.a >= 60 ? 1 : 0);
        if (d.kind == 'D') return Days(y, 1, 1) + d.a;
        const int64_t first = Days(y, static_cast<unsigned>(d.a), 1);
        const int first_wd = static_cast<int>(weekday(sys_days(days(first))).c_encoding());
        // Weekdays count from Sunday as 0. For M10.5.0 in 2024, October 1 is a Tuesday (2): (0 - 2
        // + 7) % 7 = 5, plus 28 is 33, past the month's 31 days, so the loop below goes back to
        // 26, October 27.
        int64_t dom = (d.c - first_wd + 7) % 7 + int64_t(d.b - 1) * 7;  // zero-based day of month
        const auto last =
            static_cast<unsigned>(year_month_day_last(year(y), month_day_last(month(d.a))).day());
        while (dom >= last) dom -= 7;
        return first + dom;
    };
    const int y = static_cast<int>(year_month_day(floor<days>(t + seconds(std_offset))).year());
    // The start is given in standard time, the end in daylight time.
    const int64_t on = day_of(start, y) * 86400 + start.time - std_offset;
    // Both changes become UTC seconds by subtracting the offset in force just before them. For
    // "CET-1CEST,M3.5.0,M10.5.0/3" the start is 7200 - 3600 and the end 10800 - 7200, both 01:00
    // UTC.
    const int64_t off = day_of(end, y) * 86400 + end.time - dst_offset;
    const int64_t now = t.time_since_epoch().count();
    // In the southern hemisphere daylight time spans the turn of the year.
    const bool dst = on < off ? (now >= on && now < off) : !(now >= off && now < on);
    return seconds(dst ? dst_offset : std_offset);
}

std::optional<Zone> Zone::FromRule(std::string_view rule) {
    auto parsed = ParseRule(rule);
    if (!parsed) return std::nullopt;
    Zone z;
    // The transition table stays empty, which makes Zone::OffsetAt use the rule for every instant.
    z.initial_offset_ = parsed->std_offset;
    z.rule_ = parsed;
    return z;
}

std::optional<Zone> Zone::FromTzif(std::string_view b) {
    constexpr size_t kHeader = 44;
    struct Counts {
        uint32_t isut, isstd, leap, time, type, chars;
    };
    auto counts = [&](size_t at) -> std::optional<Counts> {
        if (b.size() < at + kHeader || b.substr(at, 4) != "TZif") return std::nullopt;
        return Counts{Be32(b, at + 20), Be32(b, at + 24), Be32(b, at + 28),
                      Be32(b, at + 32), Be32(b, at + 36), Be32(b, at + 40)};
    };
    auto v1 = counts(0);
    // At least one type is required because type 0 supplies the starting offset below.
    if (!v1 || v1->type == 0) return std::nullopt;
    const bool v2 = b[4] >= '2';
    // Version 1 blocks have 4-byte times; later files repeat everything with 8-byte ones.
    auto block_size = [](const Counts& c, size_t time_size) -> uint64_t {
        // Sums are 64-bit because the counts come from the file and could wrap in 32 bits. With 2
        // times, 2 types and 8 name characters, and nothing else, a version 1 block takes 2 * 5 +
        // 2 * 6 + 8 = 30 bytes.
        return uint64_t(c.time) * (time_size + 1) + uint64_t(c.type) * 6 + c.chars +
               uint64_t(c.leap) * (time_size + 4) + c.isstd + c.isut;
    };
    size_t at = kHeader;
    size_t time_size = 4;
    Counts c = *v1;
    if (v2) {
        const uint64_t skip = kHeader + block_size(*v1, 4);
        if (skip > b.size()) return std::nullopt;
        auto second = counts(static_cast<size_t>(skip));
        if (!second || second->type == 0) return std::nullopt;
        c = *second;
        at = static_cast<size_t>(skip) + kHeader;
        time_size = 8;
    }
    // This check must come before the reads below: it guarantees that the times, type indexes and
    // type records lie inside the buffer.
    if (at + block_size(c, time_size) > b.size()) return std::nullopt;

    Zone z;
    // The block holds all times, then a one-byte type index for each, then six-byte type records
    // that begin with the offset.
    const size_t types_at = at + size_t(c.time) * (time_size + 1);
    auto offset_of = [&](uint32_t type) {
        return static_cast<int32_t>(Be32(b, types_at + size_t(type) * 6));
    };
    // Offsets a zone can have (RFC 8536: -25:59:59 to +25:59:59); anything else is not a zone.
    for (uint32_t type = 0; type < c.type; ++type)
        if (offset_of(type) < -93599 || offset_of(type) > 93599) return std::nullopt;
    z.transitions_.reserve(c.time);
    z.offsets_.reserve(c.time);
    for (uint32_t i = 0; i < c.time; ++i) {
        const size_t p = at + size_t(i) * time_size;
        // The cast to int32_t keeps 4-byte times before 1970 negative when they are widened.
        const int64_t when = time_size == 8 ? Be64(b, p) : static_cast<int32_t>(Be32(b, p));
        const auto type = static_cast<uint8_t>(b[at + size_t(c.time) * time_size + i]);
        // An index past the type table would make offset_of read unrelated bytes.
        if (type >= c.type) return std::nullopt;
        z.transitions_.push_back(when);
        z.offsets_.push_back(offset_of(type));
    }
    // The binary search in Zone::OffsetAt depends on ascending order; equal times are accepted.
    if (!std::ranges::is_sorted(z.transitions_)) return std::nullopt;
    z.initial_offset_ = offset_of(0);
    if (v2) {
        // The footer: "\n" rule "\n" after the second block.
        const size_t foot = at + static_cast<size_t>(block_size(c, time_size));
        // An empty footer leaves the zone without a rule, so its last offset holds on. A rule that
        // does not parse rejects the whole file.
        if (foot < b.size() && b[foot] == '\n') {
            const size_t close = b.find('\n', foot + 1);
            if (close != std::string_view::npos && close > foot + 1) {
                z.rule_ = ParseRule(b.substr(foot + 1, close - foot - 1));
                if (!z.rule_) return std::nullopt;
            }
        }
    }
    return z;
}

seconds Zone::OffsetAt(sys_seconds t) const {
    const int64_t now = t.time_since_epoch().count();
    // With no transitions the rule, if there is one, covers all time. Otherwise an instant before
    // the first transition gets the starting offset.
    if (transitions_.empty() || now < transitions_.front())
        return transitions_.empty() && rule_ ? rule_->OffsetAt(t) : seconds(initial_offset_);
    if (now >= transitions_.back() && rule_) return rule_->OffsetAt(t);
    // Finds the first transition strictly later than now; the entry before it is in effect. With
    // transitions at 100 and 200, the instant 100 already gets the first entry's offset.
    auto it = std::ranges::upper_bound(transitions_, now);
    return seconds(offsets_[static_cast<size_t>(std::distance(transitions_.begin(), it)) - 1]);
}

namespace {

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // The system's own views of the database are not zone names.
    if (name.starts_with("posix/") || name.starts_with("right/") || name == "posixrules" ||
        name == "localtime")
        return false;
    bool part_start = true;
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        if (part_start) {
            // Each part must open with a letter and dots are refused everywhere, so "..", a
            // leading '/' and "a//b" all fail, and the name cannot leave the zone directory.
            if (!std::isalpha(u)) return false;
            part_start = false;
        } else if (ch == '/') {
            part_start = true;
        } else if (!std::isalnum(u) && ch != '_' && ch != '-' && ch != '+') {
            return false;
        }
    }
    // Still waiting for a part means the name ended in '/'.
    return !part_start;
}

// A regular file of a zone file's size, whole; nullopt for anything else (a directory of zones).
std::optional<std::string> ReadZoneFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    // Opening a directory read-only succeeds, so the file type is checked here. The size limit of
    // 1 MiB bounds the allocation.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 20)) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        // A read may return fewer bytes than asked for, so it repeats; a file that ends early or
        // fails midway yields nullopt, not partial bytes.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

}  // namespace

std::optional<Zone> Locate(std::string_view name) {
    if (!ValidName(name)) return std::nullopt;
    // Zone files never change while the server runs; a miss is kept too.
    thread_local std::map<std::string, std::optional<Zone>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::optional<Zone> zone;
    if (auto bytes = ReadZoneFile(std::string(kZoneDir) + std::string(name))) zone = Zone::FromTzif(*bytes);
    // The cap bounds each thread's memory. Once 1024 names are kept, a new one still resolves but
    // is read from disk on every call.
    if (cache.size() < 1024) cache.emplace(std::string(name), zone);
    return zone;
}

std::string FormatMinute(sys_time<microseconds> t, const std::optional<std::string>& name) {
    // floor rounds towards the past, so instants before 1970 land in the right second, and below
    // on the right day, where truncation would move them forward.
    auto s = floor<seconds>(t);
    if (name)
        if (auto zone = Locate(*name)) s += zone->OffsetAt(s);
    // The offset is added before the split into day and time, so the date can change: 22:30 UTC at
    // +7200 prints 00:30 of the next day.
    const auto d = floor<days>(s);
    const year_month_day ymd(d);
    const hh_mm_ss hms(s - d);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count());
}

}  // namespace pos::tz
