#pragma once
// The JSON and time names, for headers that only mention them in declarations.
#include <chrono>
#include <nlohmann/json_fwd.hpp>

namespace pos {

using Json = nlohmann::json;                 // free-form, keys sorted
using OrderedJson = nlohmann::ordered_json;  // records, keys in declared order
using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

}  // namespace pos
