/*
 * Reads JSON columns through the metadata scanner, after answering NULL itself, and writes them as
 * dumped text.
 */
#include "db/record.hpp"

#include "entities/metadata.hpp"

namespace pos::db {

Result<Json> ReadObject(const Row& row, int col) {
    if (row.IsNull(col)) return Json::object();
    return entities::ScanMetadata(entities::StoredValue(row.Text(col)));
}

Param JsonParam(const Json& value) { return Param{json::Dump(value)}; }

}  // namespace pos::db
