#pragma once
// JSON-object columns (metadata, permissions, configuration) and the JSON-array column of
// line modifiers.
#include <optional>
#include <string_view>
#include <variant>

#include "db/pool.hpp"
#include "util/json.hpp"

namespace pos::entities {

using Metadata = Json;     // always an object
using Permissions = Json;  // always an object

// A stored value as the driver hands it over: NULL, bytes, or something else.
using StoredValue = std::variant<std::monostate, std::string_view, int64_t>;

// NULL reads as {}; bytes are decoded as a JSON object; anything else is refused.
Result<Metadata> ScanMetadata(const StoredValue& value);
Result<Metadata> ScanMetadata(const db::Row& row, int col);

// An absent object is written as JSON null, an empty one as {}.
db::Param MetadataParam(const Json& value);

}  // namespace pos::entities
