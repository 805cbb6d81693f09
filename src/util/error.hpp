#pragma once
// Errors are values: every fallible operation returns Result<T>.
#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pos {

// A message plus an optional wrapped cause. Identity of well-known errors (record not found)
// is a tag, so Is() still works after any amount of wrapping.
class Error {
public:
    Error() = default;
    explicit Error(std::string message, std::string_view tag = {})
        : message_(std::move(message)), tag_(tag) {}

    // "<context>: <cause>", keeping the cause reachable for Is().
    static Error Wrap(std::string_view context, const Error& cause) {
        Error e(fmt::format("{}: {}", context, cause.message_));
        e.cause_ = std::make_shared<Error>(cause);
        return e;
    }
    // Formats like Go's fmt.Errorf with a single %w: the format's "{}" receives the cause text.
    template <class... Args>
    static Error Wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
        Error e(fmt::format(f, std::forward<Args>(args)...));
        e.cause_ = std::make_shared<Error>(cause);
        return e;
    }

    const std::string& Message() const noexcept { return message_; }
    std::string_view Tag() const noexcept { return tag_; }
    const Error* Cause() const noexcept { return cause_.get(); }

    // True when this error or any wrapped cause carries the given tag.
    bool Is(std::string_view tag) const noexcept {
        for (const Error* e = this; e != nullptr; e = e->cause_.get())
            if (!e->tag_.empty() && e->tag_ == tag) return true;
        return false;
    }
    bool Is(const Error& sentinel) const noexcept { return Is(sentinel.Tag()); }

private:
    std::string message_;
    std::string_view tag_;  // points at a static literal
    std::shared_ptr<Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

namespace errors {
inline constexpr std::string_view kRecordNotFoundTag = "record_not_found";
// The data layer's not-found error.
inline Error RecordNotFound() { return Error("record not found", kRecordNotFoundTag); }
inline bool IsRecordNotFound(const Error& e) { return e.Is(kRecordNotFoundTag); }
// The database could not be reached, or did not answer in time: a fault of the server's, never
// of the request. The pool reports these itself, so callers' log lines are left out.
inline constexpr std::string_view kDatabaseUnavailableTag = "database_unavailable";
}  // namespace errors

}  // namespace pos
