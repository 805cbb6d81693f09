#pragma once
// Local time of an IANA time zone, read from the system's zone files (TZif, RFC 8536). The
// compiler's library has no time zone database, and PostgreSQL would cost a round trip and
// accept names that are not zones (abbreviations, POSIX rules).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos::tz {

class Zone {
public:
    // A zone from the bytes of its TZif file; nullopt when they are not one.
    static std::optional<Zone> FromTzif(std::string_view bytes);
    // A zone that only follows a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"); nullopt when the
    // rule does not parse.
    static std::optional<Zone> FromRule(std::string_view rule);

    // Seconds east of UTC in effect at `t`.
    std::chrono::seconds OffsetAt(std::chrono::sys_seconds t) const;

private:
    struct Rule {
        int32_t std_offset = 0;  // seconds east of UTC
        int32_t dst_offset = 0;
        bool has_dst = false;
        // A transition date: kind 'J' (1..365, no Feb 29), 'D' (0..365), 'M' (month.week.day).
        struct Date {
            char kind = 'M';
            int a = 0, b = 0, c = 0;
            int32_t time = 7200;  // seconds after local midnight
        };
        Date start, end;
        std::chrono::seconds OffsetAt(std::chrono::sys_seconds t) const;
    };
    static std::optional<Rule> ParseRule(std::string_view text);

    std::vector<int64_t> transitions_;  // ascending, seconds since the epoch
    std::vector<int32_t> offsets_;      // offset after each transition
    int32_t initial_offset_ = 0;        // before the first transition
    std::optional<Rule> rule_;          // after the last one
};

// A valid IANA zone name (letters, digits, '_', '+', '-' in '/'-separated parts, each starting
// with a letter) whose zone file the system has; nullopt otherwise. Only such a name ever
// becomes a path. Zones are read once per thread and kept.
std::optional<Zone> Locate(std::string_view name);

// "YYYY-MM-DD HH:MM" of `t` in the zone named `name`, or in UTC when that names no zone.
std::string FormatMinute(std::chrono::sys_time<std::chrono::microseconds> t,
                         const std::optional<std::string>& name);

}  // namespace pos::tz
