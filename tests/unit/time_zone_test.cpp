// An order's time in its outlet's zone, from the system's zone files: daylight saving both
// ways, half-hour and date-line zones, dates past the files' last transition (their rule), and
// names that are not zones (or try to be paths) printed in UTC.
#include "util/time_zone.hpp"

#include <gtest/gtest.h>

using namespace pos;
using namespace std::chrono;

namespace {

sys_time<microseconds> At(int64_t unix_seconds) { return sys_time<microseconds>(seconds(unix_seconds)); }

}  // namespace

TEST(TimeZoneTest, LocalTimeOfAZoneNamedByTheOutlet) {
    struct Case {
        std::optional<std::string> zone;
        int64_t at;
        std::string local;
    } cases[] = {
        {"Europe/Berlin", 1798967100, "2027-01-03 10:05"},
        {"Europe/Berlin", 1814432700, "2027-07-01 11:05"},
        {"America/New_York", 1805007540, "2027-03-14 01:59"},  // the minute before clocks go forward
        {"America/New_York", 1805007600, "2027-03-14 03:00"},
        {"Asia/Kolkata", 1798934400, "2027-01-03 05:30"},
        {"Australia/Sydney", 1798934400, "2027-01-03 11:00"},
        {"Pacific/Kiritimati", 1798977600, "2027-01-04 02:00"},
        // Past the last transition in the files: their rule decides.
        {"Europe/Berlin", 2382523200, "2045-07-01 14:00"},
        {"Europe/Berlin", 2392851540, "2045-10-29 02:59"},
        {"Europe/Berlin", 2392851600, "2045-10-29 02:00"},
        {"Australia/Sydney", 2532527940, "2050-04-03 02:59"},
        {"Australia/Sydney", 2532528000, "2050-04-03 02:00"},
        {"America/Sao_Paulo", 2524651200, "2050-01-01 09:00"},
        {"UTC", 1798967100, "2027-01-03 09:05"},
        {"EST", 1814443200, "2027-07-01 07:00"},
        // Not zones: UTC.
        {std::nullopt, 1798967100, "2027-01-03 09:05"},
        {"", 1798967100, "2027-01-03 09:05"},
        {"Mars/Olympus_Mons", 1798967100, "2027-01-03 09:05"},
        {"PST", 1798967100, "2027-01-03 09:05"},
        {"UTC+3", 1798967100, "2027-01-03 09:05"},
        {"europe/berlin", 1798967100, "2027-01-03 09:05"},
        {"Europe", 1798967100, "2027-01-03 09:05"},
        {"posix/Europe/Berlin", 1798967100, "2027-01-03 09:05"},
        {"../../../etc/passwd", 1798967100, "2027-01-03 09:05"},
        {"/usr/share/zoneinfo/Europe/Berlin", 1798967100, "2027-01-03 09:05"},
        {"Europe/../Asia/Kolkata", 1798967100, "2027-01-03 09:05"},
        {"localtime", 1798967100, "2027-01-03 09:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tz::FormatMinute(At(c.at), c.zone), c.local) << c.zone.value_or("(none)");
}

TEST(TimeZoneTest, RulesAndBrokenFiles) {
    struct Case {
        std::string rule;
        int64_t at;
        int64_t offset;  // seconds east of UTC
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2382523200, 7200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2392851600, 3600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2532527940, 39600},  // daylight time over the new year
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2532528000, 36000},
        {"<-03>3", 2524651200, -10800},
        {"<+0530>-5:30", 0, 19800},
        {"EST5EDT,J60/2,300", 1814443200, -14400},
        {"EST5EDT", 1814443200, -14400},  // no dates: the United States' rule
    };
    for (const auto& c : cases) {
        auto zone = tz::Zone::FromRule(c.rule);
        ASSERT_TRUE(zone) << c.rule;
        EXPECT_EQ(zone->OffsetAt(sys_seconds(seconds(c.at))).count(), c.offset) << c.rule << " at " << c.at;
    }
    for (std::string bad : {"", "C", "CET", "CET-1CEST,M13.1.0,M10.5.0", "CET-1CEST,M3.5.0", "CET-x"})
        EXPECT_FALSE(tz::Zone::FromRule(bad)) << bad;
    for (std::string bad : {std::string(""), std::string("TZif2"), std::string(60, '\0'),
                            std::string("TZif2") + std::string(200, '\xff')})
        EXPECT_FALSE(tz::Zone::FromTzif(bad));
}
