/*
 * Converts a whole string to a number or a bool, or gives nullopt; leading blanks and trailing
 * text fail.
 */
#include "util/parse.hpp"

#include <charconv>
#include <cmath>

namespace pos::util {

std::optional<int64_t> ParseInt(std::string_view s) {
    // from_chars takes a minus sign but no plus, so the plus goes first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // "12x" stops at the x and is refused, as is a value that overflows int64_t.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<bool> ParseBool(std::string_view s) {
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
    return std::nullopt;
}

std::optional<double> ParseFloat(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan", which isfinite refuses.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace pos::util
