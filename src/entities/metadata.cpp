#include "entities/metadata.hpp"

namespace pos::entities {
namespace {

Result<Json> Decode(const StoredValue& value, bool want_array) {
    if (std::holds_alternative<std::monostate>(value)) return want_array ? Json::array() : Json::object();
    if (!std::holds_alternative<std::string_view>(value)) return Fail("type assertion to []byte failed");
    auto text = std::get<std::string_view>(value);
    // The stored form of an empty object or array, which most rows carry.
    if (text == "{}" && !want_array) return Json::object();
    if (text == "[]" && want_array) return Json::array();
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return Fail("invalid character in stored JSON");
    if (j.is_null()) return want_array ? Json::array() : Json::object();
    if (want_array && !j.is_array())
        return Fail(fmt::format("json: cannot unmarshal {} into Go value of type entities.Modifiers",
                                j.is_object() ? "object" : "value"));
    if (!want_array && !j.is_object())
        return Fail(fmt::format("json: cannot unmarshal {} into Go value of type entities.Metadata",
                                j.is_array() ? "array" : j.is_string() ? "string" : "value"));
    return j;
}

StoredValue FromRow(const db::Row& row, int col) {
    if (row.IsNull(col)) return std::monostate{};
    return row.Text(col);
}

}  // namespace

Result<Metadata> ScanMetadata(const StoredValue& value) { return Decode(value, false); }
Result<Metadata> ScanMetadata(const db::Row& row, int col) { return Decode(FromRow(row, col), false); }
Result<Modifiers> ScanModifiers(const StoredValue& value) { return Decode(value, true); }
Result<Modifiers> ScanModifiers(const db::Row& row, int col) { return Decode(FromRow(row, col), true); }

db::Param MetadataParam(const Json& value) { return db::Param{json::Dump(value)}; }

}  // namespace pos::entities
