// Report dates: DD-MM-YYYY naming midnight UTC, and the parser's wording for what it refuses,
// which profit and loss passes on to clients.
#include <gtest/gtest.h>

#include "transformer/analytics_transformer.hpp"
#include "util/json.hpp"

using namespace pos;

// Formats the parsed time back to text, so field order and zone both count: 01-02-2025 must be 1
// February, not 2 January. The other rows cover a leap day and a date before the Unix epoch.
TEST(AnalyticsDateTest, DaysAreMidnightUtc) {
    struct Case {
        const char* text;
        const char* time;
    } cases[] = {
        {"31-01-2025", "2025-01-31T00:00:00Z"},
        {"01-02-2025", "2025-02-01T00:00:00Z"},
        {"29-02-2024", "2024-02-29T00:00:00Z"},
        {"31-12-1969", "1969-12-31T00:00:00Z"},
    };
    for (const auto& c : cases) {
        auto t = transformer::ParseDay(c.text);
        ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error().Message();
        EXPECT_EQ(json::FormatTime(*t), c.time) << c.text;
    }
}

// A layout mismatch quotes the unread rest and the piece expected there: in 2025-01-31 the day
// takes "20", leaving "25-01-31" where "-" was due. Text that fits the layout but names no real
// date, such as 29-02-2025, gets a range message without a rest.
TEST(AnalyticsDateTest, RefusalsSayWhereTheTextStoppedMatching) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", R"(parsing time "" as "02-01-2006": cannot parse "" as "02")"},
        {"2025-01-31", R"(parsing time "2025-01-31" as "02-01-2006": cannot parse "25-01-31" as "-")"},
        {"1-02-2025", R"(parsing time "1-02-2025" as "02-01-2006": cannot parse "1-02-2025" as "02")"},
        {"01/02/2025", R"(parsing time "01/02/2025" as "02-01-2006": cannot parse "/02/2025" as "-")"},
        {"01-2-2025", R"(parsing time "01-2-2025" as "02-01-2006": cannot parse "2-2025" as "01")"},
        {"01-02-25", R"(parsing time "01-02-25" as "02-01-2006": cannot parse "25" as "2006")"},
        {"01-02-2025 ", R"(parsing time "01-02-2025 ": extra text: " ")"},
        {"01-13-2025", R"(parsing time "01-13-2025": month out of range)"},
        {"29-02-2025", R"(parsing time "29-02-2025": day out of range)"},
        {"00-01-2025", R"(parsing time "00-01-2025": day out of range)"},
    };
    for (const auto& c : cases) {
        auto t = transformer::ParseDay(c.text);
        // ASSERT ends the test here because error() may be read only when there is no value.
        ASSERT_FALSE(t.has_value()) << c.text;
        EXPECT_EQ(t.error().Message(), c.message);
    }
}
