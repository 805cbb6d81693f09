/*
 * Moves an outlet setting between its record, its table row and its JSON form, and stamps new
 * records before they are inserted.
 */
#include "entities/outlet_setting.hpp"

namespace pos::entities {

OrderedJson OutletSetting::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["outlet_id"] = outlet_id.String();
    j["key"] = key;
    j["value"] = json::Value(value);
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (outlet) j["outlet"] = outlet->ToJson();
    return j;
}

}  // namespace pos::entities

namespace pos::db {

using entities::OutletSetting;

// The order must match the one FromRow reads: id, outlet, key, value, then both times.
Params Table<OutletSetting>::ToParams(const OutletSetting& e) {
    return {P(e.id), P(e.outlet_id), P(e.key), P(e.value), P(e.created_at), P(e.updated_at)};
}

// f is the position of the record's first column in the row; the others follow it without gaps.
Result<OutletSetting> Table<OutletSetting>::FromRow(const Row& r, int f) {
    OutletSetting e;
    e.id = r.GetUuid(f + 0);
    e.outlet_id = r.GetUuid(f + 1);
    e.key = r.String(f + 2);
    e.value = r.OptString(f + 3);
    e.created_at = r.Time(f + 4);
    e.updated_at = r.Time(f + 5);
    return e;
}

// An id chosen by the caller is kept, while both times are overwritten.
void Table<OutletSetting>::BeforeCreate(OutletSetting& e, TimePoint now) {
    if (e.id.IsNil()) e.id = Uuid::NewV4();
    e.created_at = now;
    e.updated_at = now;
}

}  // namespace pos::db
