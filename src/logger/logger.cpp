#include "logger/logger.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "logger/field_view.hpp"
#include "util/json.hpp"

namespace pos::logger {
namespace {

std::atomic<int> g_level{static_cast<int>(Level::Info)};
std::atomic<bool> g_json{false};
std::atomic<int> g_out_fd{STDOUT_FILENO};
// Serialises write calls on the output, so that lines of different threads never mix.
std::mutex g_write_mutex;

constexpr size_t kFlushBytes = 64 * 1024;
constexpr auto kFlushEvery = std::chrono::milliseconds(100);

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

// One thread's lines not yet written.
struct Buffer {
    std::mutex mu;
    std::string text;
    std::string spare;  // the capacity of the last chunk written, for reuse
};

// Every thread's buffer. A buffer outlives its thread until the flusher has written it out.
// Never destroyed: threads may still log while the process exits.
struct Registry {
    std::mutex mu;
    std::vector<std::shared_ptr<Buffer>> buffers;
};
Registry& Buffers() {
    static auto* r = new Registry;
    return *r;
}

// Writes b's lines with b.mu held on entry (released on return). The write lock is taken before
// b.mu is let go, so one thread's chunks reach the output in the order they were taken.
void WriteOut(Buffer& b, std::unique_lock<std::mutex>& held) {
    if (b.text.empty()) {
        held.unlock();
        return;
    }
    std::string chunk = std::move(b.text);
    b.text = std::move(b.spare);
    b.text.clear();
    {
        std::lock_guard write(g_write_mutex);
        held.unlock();
        WriteAll(g_out_fd.load(std::memory_order_relaxed), chunk);
    }
    chunk.clear();
    held.lock();
    if (chunk.capacity() <= 4 * kFlushBytes) b.spare = std::move(chunk);
    held.unlock();
}

void FlushLoop() {
    for (;;) {
        std::this_thread::sleep_for(kFlushEvery);
        Flush();
    }
}

void OnTerminate();
std::terminate_handler g_previous_terminate = nullptr;

void OnTerminate() {
    Flush();
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

// The calling thread's buffer, registered on first use; written out when the thread ends.
struct LocalBuffer {
    std::shared_ptr<Buffer> buffer = std::make_shared<Buffer>();
    LocalBuffer() {
        static std::once_flag started;
        std::call_once(started, [] {
            // Started with every signal blocked: the stop signals are for the thread that waits
            // for them.
            sigset_t all, before;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &before);
            std::thread(FlushLoop).detach();
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            std::atexit(Flush);
        });
        std::lock_guard lock(Buffers().mu);
        Buffers().buffers.push_back(buffer);
    }
    ~LocalBuffer();
};
thread_local bool t_buffer_gone = false;  // trivially destructible: readable during thread exit
thread_local LocalBuffer t_buffer;

LocalBuffer::~LocalBuffer() {
    t_buffer_gone = true;
    std::unique_lock lock(buffer->mu);
    WriteOut(*buffer, lock);
}

// Runs append(out) on the calling thread's buffer; writes it out when it is full.
template <class Fn>
void Append(Fn&& append) {
    if (t_buffer_gone) {  // a line logged while this thread is ending
        std::string line;
        append(line);
        std::lock_guard write(g_write_mutex);
        WriteAll(g_out_fd.load(std::memory_order_relaxed), line);
        return;
    }
    Buffer& b = *t_buffer.buffer;
    std::unique_lock lock(b.mu);
    const size_t before = b.text.size();
    try {
        append(b.text);
    } catch (...) {
        b.text.resize(before);  // never half a line
        throw;
    }
    if (b.text.size() >= kFlushBytes) WriteOut(b, lock);
}

// The local time to the second, "2025-03-07T10:00:00+07:00", made once per second per thread.
std::string_view LocalRfc3339Seconds() {
    thread_local std::time_t last = -1;
    thread_local char text[40];
    thread_local size_t length = 0;
    std::time_t now = std::time(nullptr);
    if (now == last) return {text, length};
    std::tm tm{};
    localtime_r(&now, &tm);
    length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    long off = tm.tm_gmtoff;
    if (off == 0) {
        text[length++] = 'Z';
    } else {
        long a = off < 0 ? -off : off;
        auto r = fmt::format_to_n(text + length, sizeof text - length - 1, "{}{:02}:{:02}",
                                  off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
        length += r.size;
    }
    last = now;
    return {text, length};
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
    static std::once_flag terminate_hook;
    std::call_once(terminate_hook, [] { g_previous_terminate = std::set_terminate(OnTerminate); });
}

bool Enabled(Level level) noexcept {
    return static_cast<int>(level) <= g_level.load(std::memory_order_relaxed);
}

namespace {

// Appends one line. Keys sorted; a later field with the same key wins, and level, msg and time
// take the place of fields so named. Nothing is copied but into out.
using Entry = FieldView;

void RenderInto(std::string& out, Level level, std::string_view msg, std::span<const FieldView> fields,
                bool json_format, std::string_view time_text) {
    constexpr size_t kInline = 32;
    Entry inline_entries[kInline];
    std::vector<Entry> heap_entries;
    Entry* entries = inline_entries;
    if (fields.size() + 3 > kInline) {
        heap_entries.resize(fields.size() + 3);
        entries = heap_entries.data();
    }
    size_t n = 0;
    auto put = [&](std::string_view key, std::optional<std::string_view> value) {
        for (size_t i = 0; i < n; ++i) {
            if (entries[i].key == key) {
                entries[i].value = value;
                return;
            }
        }
        entries[n++] = Entry{key, value};
    };
    for (const auto& f : fields) put(f.key, f.value);
    put("level", LevelName(level));
    put("msg", msg);
    put("time", time_text);
    std::sort(entries, entries + n, [](const Entry& a, const Entry& b) { return a.key < b.key; });

    out.reserve(out.size() + 128 + msg.size());
    if (json_format) {
        out += '{';
        for (size_t i = 0; i < n; ++i) {
            if (i) out += ',';
            json::AppendString(out, entries[i].key);
            out += ':';
            if (entries[i].value) {
                json::AppendString(out, *entries[i].value);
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
        for (size_t i = 0; i < n; ++i) {
            const auto& [k, v] = entries[i];
            if (k == "time" || k == "level" || k == "msg") continue;
            out += ' ';
            out += k;
            out += '=';
            if (v) {
                AppendTextValue(out, *v);
            } else {
                out += "<nil>";
            }
        }
        out += '\n';
    }
}

// Calls fn with fields as views, kept on the stack when there are few.
template <class Fn>
void WithViews(const Fields& fields, Fn&& fn) {
    constexpr size_t kInline = 24;
    if (fields.size() > kInline) {
        std::vector<FieldView> views;
        views.reserve(fields.size());
        for (const auto& [k, v] : fields)
            views.push_back({k, v ? std::optional<std::string_view>(*v) : std::nullopt});
        return fn(std::span<const FieldView>(views));
    }
    FieldView views[kInline];
    size_t n = 0;
    for (const auto& [k, v] : fields)
        views[n++] = {k, v ? std::optional<std::string_view>(*v) : std::nullopt};
    fn(std::span<const FieldView>(views, n));
}

}  // namespace

std::string Render(Level level, std::string_view msg, const Fields& fields, bool json_format,
                   std::string_view time_text) {
    std::string out;
    WithViews(fields, [&](std::span<const FieldView> views) {
        RenderInto(out, level, msg, views, json_format, time_text);
    });
    return out;
}

void WriteViews(Level level, std::string_view msg, std::span<const FieldView> fields) {
    if (!Enabled(level)) return;
    const bool json_format = g_json.load(std::memory_order_relaxed);
    const std::string_view time_text = LocalRfc3339Seconds();
    Append([&](std::string& out) { RenderInto(out, level, msg, fields, json_format, time_text); });
}

void Write(Level level, std::string_view msg, const Fields& fields) {
    if (!Enabled(level)) return;
    WithViews(fields, [&](std::span<const FieldView> views) { WriteViews(level, msg, views); });
}

void WriteText(std::string_view text) {
    Append([&](std::string& out) { out.append(text); });
}

void Flush() {
    std::vector<std::shared_ptr<Buffer>> all;
    {
        auto& reg = Buffers();
        std::lock_guard lock(reg.mu);
        // Drop the buffers of threads that have ended and been written out.
        std::erase_if(reg.buffers, [](const std::shared_ptr<Buffer>& b) {
            if (b.use_count() > 1) return false;
            std::lock_guard l(b->mu);
            return b->text.empty();
        });
        all = reg.buffers;
    }
    for (const auto& b : all) {
        std::unique_lock lock(b->mu);
        WriteOut(*b, lock);
    }
}

void SetOutput(int fd) {
    Flush();
    g_out_fd.store(fd);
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
    Flush();  // the lines before it belong to the story of the failure
    StdLog(line);
    std::_Exit(1);
}

}  // namespace pos::logger
