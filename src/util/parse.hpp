#pragma once
// Text-to-value conversions with the usual strict rules (query strings, path values).
#include <cstdint>
#include <optional>
#include <string_view>

namespace pos::util {

// Decimal integer with an optional sign; nothing else.
std::optional<int64_t> ParseInt(std::string_view s);
// 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
std::optional<bool> ParseBool(std::string_view s);
// A decimal number ("1", "-2.5", "1e3").
std::optional<double> ParseFloat(std::string_view s);

}  // namespace pos::util
