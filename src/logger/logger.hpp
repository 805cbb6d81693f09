#pragma once
// Process logger: JSON or key=value lines on standard output. Lines gather in a buffer per
// thread, written whole at least every 100 ms, whenever a buffer reaches 64 KiB, at Flush, at
// exit and on a fatal error: a busy server makes a few write calls per interval, not one per
// line. Each thread's lines keep their order; lines of different threads interleave whole.
#include <fmt/format.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/fiber.hpp"

namespace pos::logger {

enum class Level { Panic = 0, Fatal, Error, Warn, Info, Debug, Trace };

std::optional<Level> ParseLevel(std::string_view text);  // case-insensitive
std::string_view LevelName(Level level);                 // "warning" for Warn

// Configures the process logger and NonContext. An unknown level is fatal (exit 1).
void Setup(std::string_view level, std::string_view format);
bool Enabled(Level level) noexcept;

// Field values are text, or absent (written as null).
using Fields = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Renders and writes one line (tests call Render directly).
std::string Render(Level level, std::string_view msg, const Fields& fields, bool json_format,
                   std::string_view time_text);
void Write(Level level, std::string_view msg, const Fields& fields);
// Writes finished text (one or more whole lines) to standard output, as Write does.
void WriteText(std::string_view text);
// Writes out every thread's buffered lines now; returns once they are written.
void Flush();
// Where lines go (standard output unless a test says otherwise); flushes first.
void SetOutput(int fd);

// A log entry with a fixed set of fields.
class ContextLogger {
public:
    ContextLogger() = default;
    explicit ContextLogger(Fields fields) : fields_(std::move(fields)) {}

    void Debug(std::string_view msg) const { Log(Level::Debug, msg); }
    void Info(std::string_view msg) const { Log(Level::Info, msg); }
    void Warn(std::string_view msg) const { Log(Level::Warn, msg); }
    void Error(std::string_view msg) const { Log(Level::Error, msg); }

    template <class... Args>
    void Debugf(fmt::format_string<Args...> f, Args&&... args) const {
        if (Enabled(Level::Debug)) Log(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args>
    void Infof(fmt::format_string<Args...> f, Args&&... args) const {
        if (Enabled(Level::Info)) Log(Level::Info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args>
    void Warnf(fmt::format_string<Args...> f, Args&&... args) const {
        if (Enabled(Level::Warn)) Log(Level::Warn, fmt::format(f, std::forward<Args>(args)...));
    }
    // Error level with the extra field "Error" (null when no error is given).
    template <class... Args>
    void Errorf(const pos::Error* err, fmt::format_string<Args...> f, Args&&... args) const {
        if (!Enabled(Level::Error)) return;
        // One line per request would flood the log during an outage: the pool logs it instead,
        // once per change and then with counts. A request that met it has it noted, whatever
        // became of the error on its way up.
        if (err && err->Is(errors::kDatabaseUnavailableTag)) return;
        if (fiber::InFiber() && fiber::CurrentLocals().db_unavailable) return;
        Fields with = fields_;
        with.emplace_back("Error", err ? std::optional<std::string>(err->Message()) : std::nullopt);
        Write(Level::Error, fmt::format(f, std::forward<Args>(args)...), with);
    }
    template <class... Args>
    void Errorf(const pos::Error& err, fmt::format_string<Args...> f, Args&&... args) const {
        Errorf(&err, f, std::forward<Args>(args)...);
    }

    // A copy with one more field.
    ContextLogger WithField(std::string key, std::optional<std::string> value) const {
        Fields f = fields_;
        f.emplace_back(std::move(key), std::move(value));
        return ContextLogger(std::move(f));
    }
    void Log(Level level, std::string_view msg) const {
        if (Enabled(level)) Write(level, msg, fields_);
    }
    const Fields& GetFields() const noexcept { return fields_; }

private:
    Fields fields_;
};

// The process-wide logger with no fields.
const ContextLogger& NonContext();

// Standard process log: standard error, "YYYY/MM/DD HH:MM:SS " prefix in local time.
void StdLog(std::string_view line);
template <class... Args>
void StdLogf(fmt::format_string<Args...> f, Args&&... args) {
    StdLog(fmt::format(f, std::forward<Args>(args)...));
}
// StdLog then exit(1).
[[noreturn]] void StdFatal(std::string_view line);

}  // namespace pos::logger
