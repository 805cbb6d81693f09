#pragma once
// JSON text the way our clients expect it: records keep declared key order (ordered_json),
// free-form objects have sorted keys (json), <, > and & are escaped, numbers are written in
// their shortest form (100, not 100.0).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/uuid.hpp"

namespace pos {

using Json = nlohmann::json;               // free-form, keys sorted
using OrderedJson = nlohmann::ordered_json;  // records, keys in declared order
using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

namespace json {

std::string Dump(const Json& value);
std::string Dump(const OrderedJson& value);
void AppendString(std::string& out, std::string_view s);  // quoted and escaped
void AppendNumber(std::string& out, double d);

// RFC 3339 in UTC with the fractional part trimmed of trailing zeros.
std::string FormatTime(TimePoint t);
// Same, rendered in the server's local zone (offset instead of Z unless the zone is UTC).
std::string FormatTimeLocal(TimePoint t);
TimePoint Now();

inline OrderedJson Value(const Uuid& u) { return u.String(); }
inline OrderedJson Value(TimePoint t) { return FormatTime(t); }
template <class T>
    requires(std::is_arithmetic_v<T> || std::is_convertible_v<T, std::string_view>)
OrderedJson Value(const T& v) {
    return v;
}
template <class T>
OrderedJson Value(const std::optional<T>& v) {
    if (!v) return nullptr;
    return Value(*v);
}

}  // namespace json
}  // namespace pos
