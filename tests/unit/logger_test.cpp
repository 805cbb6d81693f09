#include "logger/logger.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "util/json.hpp"

using namespace pos::logger;

TEST(LoggerTest, JsonLineHasSortedKeysAndNullError) {
    Fields f{{"Method", "healthCheck"}, {"CorrelationID", "abc"}, {"Error", std::nullopt}};
    std::string line = Render(Level::Info, "Health Check success", f, true, "2025-03-07T10:00:00Z");
    EXPECT_EQ(
        line,
        R"({"CorrelationID":"abc","Error":null,"Method":"healthCheck","level":"info","msg":"Health Check success","time":"2025-03-07T10:00:00Z"})"
        "\n");
}

TEST(LoggerTest, TextLineQuotesWhenNeeded) {
    Fields f{{"UserID", ""}, {"Method", "x"}};
    std::string line = Render(Level::Warn, "two words", f, false, "2025-03-07T10:00:00Z");
    EXPECT_EQ(line, "time=\"2025-03-07T10:00:00Z\" level=warning msg=\"two words\" Method=x UserID=\"\"\n");
}

TEST(LoggerTest, LevelsParseCaseInsensitively) {
    EXPECT_EQ(ParseLevel("WARN"), Level::Warn);
    EXPECT_EQ(ParseLevel("warning"), Level::Warn);
    EXPECT_EQ(ParseLevel("Trace"), Level::Trace);
    EXPECT_FALSE(ParseLevel("").has_value());
    EXPECT_FALSE(ParseLevel("verbose").has_value());
}

namespace {
struct Expensive {};
int g_formatted = 0;
}  // namespace
template <>
struct fmt::formatter<Expensive> : fmt::formatter<std::string_view> {
    auto format(const Expensive&, format_context& ctx) const {
        ++g_formatted;
        return fmt::formatter<std::string_view>::format("x", ctx);
    }
};

TEST(LoggerTest, NothingBelowTheLevelIsFormatted) {
    pos::logger::Setup("warn", "json");
    NonContext().Infof("{}", Expensive{});
    NonContext().Debugf("{}", Expensive{});
    EXPECT_EQ(g_formatted, 0);
    pos::logger::Setup("info", "json");
}
