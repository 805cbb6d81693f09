#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pos::validator {

// A failed request check: its message and envelope code (a static literal).
struct ValidationError {
    std::string message;
    std::string_view code;
};
using Check = std::optional<ValidationError>;

inline Check Invalid(std::string message, std::string_view code) {
    return ValidationError{std::move(message), code};
}

// Blank after trimming spaces, tabs and line breaks.
bool IsBlank(std::string_view s);
std::string Trim(std::string_view s);

}  // namespace pos::validator
