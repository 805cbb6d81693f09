/*
 * Checks what a log line looks like and how lines reach the output descriptor. Render is tested
 * directly with a fixed time, while the buffer tests log through the normal calls and read the
 * result back from a scratch file. Level, format and output are set for the whole process, so
 * tests call Setup before logging and LogFile puts the output back at its end. Lines may sit in a
 * buffer until the periodic write, a Flush or the end of the thread that logged them.
 */
#include "logger/logger.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "util/json.hpp"

using namespace pos::logger;

TEST(LoggerTest, JsonLineHasSortedKeysAndNullError) {
    // The fields are given out of order and come out sorted together with level, msg and time.
    // Sorting is by byte, so the capitalised names precede the lower-case ones.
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
    // The text form puts time, level and msg first and then the sorted fields. The value x needs
    // no quotes, but the empty one gets them so that it stays visible.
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
// Counts how often an Expensive value is really formatted, so a suppressed log call must leave it
// at zero.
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
    // The level outlives this test, so it goes back to info for whatever runs next.
    pos::logger::Setup("info", "json");
}

namespace {

// Sends the logger's lines to a scratch file for the length of a test.
class LogFile {
public:
    LogFile() {
        char name[] = "/tmp/pos-logger-test-XXXXXX";
        // The name is unlinked straight after this, so the file lives just as long as the
        // descriptor and nothing stays behind if the test crashes.
        fd_ = ::mkstemp(name);
        ::unlink(name);
        pos::logger::SetOutput(fd_);
    }
    ~LogFile() {
        // The output is switched back before the descriptor is closed. Otherwise a later line
        // could go to a closed descriptor, or to another file that had reused its number.
        pos::logger::SetOutput(STDOUT_FILENO);
        ::close(fd_);
    }
    std::string Text() const {
        std::string out;
        char buf[65536];
        for (off_t at = 0;;) {
            // pread takes its own offset and leaves the file position alone. The logger writes
            // through the same descriptor, so an ordinary read or seek would change where its next
            // line lands.
            ssize_t n = ::pread(fd_, buf, sizeof buf, at);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
            at += n;
        }
        return out;
    }

private:
    int fd_ = -1;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    // After the loop start is just past the last newline, so any difference from the size means a
    // partly written line. Empty text passes with no lines.
    EXPECT_EQ(start, text.size()) << "text after the last newline";
    return out;
}

}  // namespace

TEST(LoggerBufferTest, ConcurrentLinesArriveWholeInOrderPerThreadAndNoneLostWhenThreadsEnd) {
    pos::logger::Setup("info", "json");
    LogFile file;
    constexpr int kThreads = 8;
    constexpr int kLines = 4000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Lengths vary so that buffer boundaries fall anywhere in a line.
            const ContextLogger log({{"Thread", std::to_string(t)}});
            // The padding runs from 0 to 299 characters, and the number in each message lets the
            // reader check the order within a thread.
            for (int i = 0; i < kLines; ++i)
                log.Infof("line {} {}", i, std::string(static_cast<size_t>(i * 7 % 300), 'x'));
        });
    }
    for (auto& th : threads) th.join();  // no Flush: an ending thread writes its own lines out

    std::vector<int> next(kThreads, 0);
    int total = 0;
    for (const std::string& line : Lines(file.Text())) {
        // With exceptions turned off, a torn or mixed line gives a discarded value, and the test
        // can then print the line itself.
        auto j = pos::Json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "not a whole line: " << line.substr(0, 200);
        int t = std::stoi(j["Thread"].get<std::string>());
        std::string msg = j["msg"];
        // "line " is five characters, and stoi stops at the space after the number.
        int seq = std::stoi(msg.substr(5));
        // Each thread must continue exactly where its last line left off, so a lost, repeated or
        // swapped line fails here. Lines of different threads may interleave freely.
        ASSERT_EQ(seq, next[t]) << "thread " << t << " out of order";
        ++next[t];
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST(LoggerBufferTest, AQuietLineIsWrittenWithinTheFlushIntervalAndFlushWritesAtOnce) {
    pos::logger::Setup("info", "json");
    LogFile file;
    NonContext().Info("quiet");
    const auto start = std::chrono::steady_clock::now();
    // Nothing here calls Flush and this thread does not end, so the line can arrive just through
    // the periodic write. Polling stops after two seconds so that a missing line fails the test
    // instead of hanging it.
    while (file.Text().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The interval is 100 ms; a loaded machine may be late to wake the writer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_NE(file.Text().find("\"msg\":\"quiet\""), std::string::npos);

    NonContext().Info("flushed");
    pos::logger::Flush();
    EXPECT_NE(file.Text().find("\"msg\":\"flushed\""), std::string::npos);
}

TEST(LoggerBufferTest, RenderedLineIsUnchangedByBuffering) {
    pos::logger::Setup("info", "json");
    LogFile file;
    Fields f{{"Method", "healthCheck"}, {"CorrelationID", "abc"}, {"Error", std::nullopt}};
    pos::logger::Write(Level::Info, "Health Check success", f);
    pos::logger::Flush();
    auto lines = Lines(file.Text());
    ASSERT_EQ(lines.size(), 1u);
    auto j = pos::Json::parse(lines[0]);
    // Write stamps the line with its own time, so that time is read back and given to Render to
    // make the two comparable. Lines strips the newline, which is why it is added again.
    std::string time = j["time"];
    EXPECT_EQ(lines[0] + "\n", Render(Level::Info, "Health Check success", f, true, time));
}
