#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pos::validator {

// A failed request check: its message, envelope code (a static literal) and the request field it
// concerns (the JSON key; empty when it concerns none, or the whole body).
struct ValidationError {
    std::string message;
    std::string_view code;
    std::string field = {};
};
using Check = std::optional<ValidationError>;

inline Check Invalid(std::string message, std::string_view code, std::string field = {}) {
    return ValidationError{std::move(message), code, std::move(field)};
}

// Blank after trimming spaces, tabs and line breaks.
bool IsBlank(std::string_view s);
std::string Trim(std::string_view s);

}  // namespace pos::validator
