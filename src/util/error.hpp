#pragma once
// Errors are values: every fallible operation returns Result<T>.
#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pos {

// What went wrong, as the one place that answers errors needs to know it. Internal is our own
// fault; everything else is the request's or the moment's.
enum class ErrorKind : uint8_t {
    Internal,
    Invalid,          // malformed or failed field rules
    NotFound,         // including another organization's rows
    Conflict,         // taken name, key in use
    Refused,          // a business rule says no
    Unauthenticated,  // no or bad credentials
    Forbidden,        // the caller's role does not allow it
    Throttled,
    Unavailable,  // the database or another dependency is not answering
};

// The stable snake_case code a kind goes by when the error names none of its own.
constexpr std::string_view DefaultCode(ErrorKind k) {
    switch (k) {
        case ErrorKind::Invalid:
            return "invalid_input";
        case ErrorKind::NotFound:
            return "not_found";
        case ErrorKind::Conflict:
            return "conflict";
        case ErrorKind::Refused:
            return "refused";
        case ErrorKind::Unauthenticated:
            return "unauthenticated";
        case ErrorKind::Forbidden:
            return "forbidden";
        case ErrorKind::Throttled:
            return "too_many_requests";
        case ErrorKind::Unavailable:
            return "unavailable";
        case ErrorKind::Internal:
            break;
    }
    return "internal_error";
}

// A message plus an optional wrapped cause. Identity of well-known errors (record not found)
// is a tag, so Is() still works after any amount of wrapping. The kind, code and field are
// given where the error is made and survive wrapping, so the message can grow context while the
// answer stays decided by the origin.
class Error {
public:
    Error() = default;
    explicit Error(std::string message, std::string_view tag = {})
        : message_(std::move(message)), tag_(tag) {}
    // An error of a known kind; `code` is a static snake_case literal (empty: the kind's default).
    Error(ErrorKind kind, std::string message, std::string_view code = {}, std::string field = {})
        : message_(std::move(message)), code_(code), field_(std::move(field)), kind_(kind), typed_(true) {}

    // "<context>: <cause>", keeping the cause reachable for Is().
    static Error Wrap(std::string_view context, const Error& cause) {
        Error e(fmt::format("{}: {}", context, cause.message_));
        e.cause_ = std::make_shared<Error>(cause);
        e.Inherit(cause);
        return e;
    }
    // Formats like Go's fmt.Errorf with a single %w: the format's "{}" receives the cause text.
    template <class... Args>
    static Error Wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
        Error e(fmt::format(f, std::forward<Args>(args)...));
        e.cause_ = std::make_shared<Error>(cause);
        e.Inherit(cause);
        return e;
    }

    // This error, classified anew (a not-found row that is a refusal where it is used, say).
    Error As(ErrorKind kind, std::string_view code = {}) const {
        Error e = *this;
        e.kind_ = kind;
        e.code_ = code;
        e.typed_ = true;
        return e;
    }
    Error WithField(std::string field) const {
        Error e = *this;
        e.field_ = std::move(field);
        return e;
    }
    // The code an older answer shape shows for this error (a static literal), where the check
    // that made it named one.
    Error WithLegacy(std::string_view legacy) const {
        Error e = *this;
        e.legacy_ = legacy;
        return e;
    }
    std::string_view Legacy() const noexcept { return legacy_; }

    // The kind given where the error was made; untyped errors of the data layer are classified by
    // their tag (not found, unique violation, outage), anything else is our own fault.
    ErrorKind Kind() const noexcept {
        if (typed_) return kind_;
        for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
            const std::string_view t = e->tag_;
            if (t == "record_not_found") return ErrorKind::NotFound;
            if (t == "unique_violation") return ErrorKind::Conflict;
            if (t == "database_unavailable" || t == "timed_out") return ErrorKind::Unavailable;
        }
        return ErrorKind::Internal;
    }
    std::string_view Code() const noexcept { return code_.empty() ? DefaultCode(Kind()) : code_; }
    // For input errors: the request field concerned (empty when none is).
    const std::string& Field() const noexcept { return field_; }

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
    void Inherit(const Error& cause) {
        code_ = cause.code_;
        legacy_ = cause.legacy_;
        field_ = cause.field_;
        kind_ = cause.kind_;
        typed_ = cause.typed_;
    }

    std::string message_;
    std::string_view tag_;   // points at a static literal
    std::string_view code_;  // points at a static literal
    std::string_view legacy_;
    std::string field_;
    std::shared_ptr<Error> cause_;
    ErrorKind kind_ = ErrorKind::Internal;
    bool typed_ = false;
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
// Shorthands for errors of a kind.
inline Error Invalid(std::string message, std::string_view code = {}, std::string field = {}) {
    return Error(ErrorKind::Invalid, std::move(message), code, std::move(field));
}
inline Error NotFound(std::string message, std::string_view code = {}) {
    return Error(ErrorKind::NotFound, std::move(message), code);
}
inline Error Conflict(std::string message, std::string_view code = {}) {
    return Error(ErrorKind::Conflict, std::move(message), code);
}
inline Error Refused(std::string message, std::string_view code = {}) {
    return Error(ErrorKind::Refused, std::move(message), code);
}
inline Error Forbidden(std::string message, std::string_view code = {}) {
    return Error(ErrorKind::Forbidden, std::move(message), code);
}
inline Error Unauthenticated(std::string message, std::string_view code = {}) {
    return Error(ErrorKind::Unauthenticated, std::move(message), code);
}
inline bool IsRecordNotFound(const Error& e) { return e.Is(kRecordNotFoundTag); }
// The database could not be reached, or did not answer in time: a fault of the server's, never
// of the request. The pool reports these itself, so callers' log lines are left out.
inline constexpr std::string_view kDatabaseUnavailableTag = "database_unavailable";
}  // namespace errors

}  // namespace pos
