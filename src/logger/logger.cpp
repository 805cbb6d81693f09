#include "logger/logger.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "util/json.hpp"

namespace pos::logger {
namespace {

std::atomic<int> g_level{static_cast<int>(Level::Info)};
std::atomic<bool> g_json{false};
std::mutex g_write_mutex;

void WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

std::string LocalRfc3339Seconds() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out(buf);
    long off = tm.tm_gmtoff;
    if (off == 0) {
        out += 'Z';
    } else {
        long a = off < 0 ? -off : off;
        out += fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    }
    return out;
}

// Text values are quoted when they hold anything beyond a plain word.
bool NeedsQuoting(std::string_view s) {
    if (s.empty()) return true;
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '/' || c == '@' || c == '^' ||
              c == '+'))
            return true;
    }
    return false;
}

void AppendTextValue(std::string& out, std::string_view v) {
    if (NeedsQuoting(v)) {
        json::AppendString(out, v);
    } else {
        out.append(v);
    }
}

}  // namespace

std::optional<Level> ParseLevel(std::string_view text) {
    std::string t(text);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "panic") return Level::Panic;
    if (t == "fatal") return Level::Fatal;
    if (t == "error") return Level::Error;
    if (t == "warn" || t == "warning") return Level::Warn;
    if (t == "info") return Level::Info;
    if (t == "debug") return Level::Debug;
    if (t == "trace") return Level::Trace;
    return std::nullopt;
}

std::string_view LevelName(Level level) {
    switch (level) {
        case Level::Panic:
            return "panic";
        case Level::Fatal:
            return "fatal";
        case Level::Error:
            return "error";
        case Level::Warn:
            return "warning";
        case Level::Info:
            return "info";
        case Level::Debug:
            return "debug";
        case Level::Trace:
            return "trace";
    }
    return "unknown";
}

void Setup(std::string_view level, std::string_view format) {
    auto parsed = ParseLevel(level);
    if (!parsed) StdFatal(fmt::format("not a valid logrus Level: \"{}\"", level));
    g_level.store(static_cast<int>(*parsed));
    g_json.store(format == "json");
}

bool Enabled(Level level) noexcept {
    return static_cast<int>(level) <= g_level.load(std::memory_order_relaxed);
}

std::string Render(Level level, std::string_view msg, const Fields& fields, bool json_format,
                   std::string_view time_text) {
    // Keys sorted, fields first hide nothing: a later field with the same key wins.
    std::vector<std::pair<std::string_view, const std::optional<std::string>*>> sorted;
    sorted.reserve(fields.size());
    for (const auto& [k, v] : fields) {
        auto it = std::find_if(sorted.begin(), sorted.end(), [&](const auto& p) { return p.first == k; });
        if (it != sorted.end()) {
            it->second = &v;
        } else {
            sorted.emplace_back(k, &v);
        }
    }
    std::optional<std::string> level_v(std::string(LevelName(level)));
    std::optional<std::string> msg_v(std::string{msg});
    std::optional<std::string> time_v(std::string{time_text});
    auto put_reserved = [&](std::string_view key, const std::optional<std::string>* v) {
        auto it = std::find_if(sorted.begin(), sorted.end(), [&](const auto& p) { return p.first == key; });
        if (it != sorted.end()) {
            it->second = v;
        } else {
            sorted.emplace_back(key, v);
        }
    };
    put_reserved("level", &level_v);
    put_reserved("msg", &msg_v);
    put_reserved("time", &time_v);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string out;
    out.reserve(128 + msg.size());
    if (json_format) {
        out += '{';
        bool first = true;
        for (const auto& [k, v] : sorted) {
            if (!first) out += ',';
            first = false;
            json::AppendString(out, k);
            out += ':';
            if (*v) {
                json::AppendString(out, **v);
            } else {
                out += "null";
            }
        }
        out += "}\n";
    } else {
        // time, level and msg lead, as text log readers expect
        out += "time=";
        AppendTextValue(out, time_text);
        out += " level=";
        out += LevelName(level);
        out += " msg=";
        AppendTextValue(out, msg);
        for (const auto& [k, v] : sorted) {
            if (k == "time" || k == "level" || k == "msg") continue;
            out += ' ';
            out += k;
            out += '=';
            if (*v) {
                AppendTextValue(out, **v);
            } else {
                out += "<nil>";
            }
        }
        out += '\n';
    }
    return out;
}

void Write(Level level, std::string_view msg, const Fields& fields) {
    if (!Enabled(level)) return;
    std::string line =
        Render(level, msg, fields, g_json.load(std::memory_order_relaxed), LocalRfc3339Seconds());
    WriteText(line);
}

void WriteText(std::string_view text) {
    std::lock_guard lock(g_write_mutex);
    WriteAll(STDOUT_FILENO, text);
}

const ContextLogger& NonContext() {
    static const ContextLogger logger;
    return logger;
}

void StdLog(std::string_view line) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
    std::string out(buf);
    out.append(line);
    if (out.empty() || out.back() != '\n') out += '\n';
    std::lock_guard lock(g_write_mutex);
    WriteAll(STDERR_FILENO, out);
}

void StdFatal(std::string_view line) {
    StdLog(line);
    std::_Exit(1);
}

}  // namespace pos::logger
