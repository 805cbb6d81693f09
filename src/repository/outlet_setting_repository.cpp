/*
 * Reads and writes outlet_settings rows, where a value is found by its id or by its outlet and key
 * together. The Table specialization gives the shared db helpers the table name, and the methods
 * mostly build a Where and hand it to those helpers. UpsertByOutletIDAndKey writes its own SQL
 * because it needs ON CONFLICT and the row that results. The locking read is meant to come before
 * a write in the same transaction.
 */
#include "repository/outlet_setting_repository.hpp"

#include "db/query.hpp"
#include "db/record.hpp"

namespace pos::db {
// Has to stand ahead of the methods below: C++ does not allow a specialization to be declared
// after the template was already instantiated for that type.
template <>
struct Table<entities::OutletSetting> : RecordTable<entities::OutletSetting> {
    static constexpr std::string_view kName = "outlet_settings";
};
}  // namespace pos::db

namespace pos::repository {

using db::P;
using db::Where;
using entities::OutletSetting;

Status OutletSettingRepository::Create(OutletSetting& setting) { return db::Insert(db_, setting); }

Result<OutletSetting> OutletSettingRepository::GetByID(const Uuid& id) {
    return db::First<OutletSetting>(db_, Where().Eq("id", P(id)));
}

Result<OutletSetting> OutletSettingRepository::GetByOutletIDAndKey(const Uuid& outlet_id,
                                                                   const std::string& key) {
    return db::First<OutletSetting>(db_, Where().Eq("outlet_id", P(outlet_id)).Eq("key", P(key)));
}

Result<OutletSetting> OutletSettingRepository::GetByOutletIDAndKeyForUpdate(const Uuid& outlet_id,
                                                                            const std::string& key) {
    // Goes through Find because the lock clause is passed as its trailing SQL; an empty result is
    // then turned into RecordNotFound here. With no row there is nothing to lock, so two callers
    // can both be told the key is absent.
    auto rows =
        db::Find<OutletSetting>(db_, Where().Eq("outlet_id", P(outlet_id)).Eq("key", P(key)), "FOR UPDATE");
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(errors::RecordNotFound());
    return std::move(rows->front());
}

Result<std::vector<OutletSetting>> OutletSettingRepository::GetByOutletID(const Uuid& outlet_id) {
    return db::Find<OutletSetting>(db_, Where().Eq("outlet_id", P(outlet_id)));
}

Status OutletSettingRepository::Update(OutletSetting& setting) { return db::Save(db_, setting); }

Status OutletSettingRepository::Upsert(OutletSetting& setting) {
    // Only the id decides. A record with a nil id goes to the insert even when its outlet and key
    // already have a row, and the unique index then refuses it.
    if (setting.id.IsNil()) return db::Insert(db_, setting);
    return db::Save(db_, setting);
}

Status OutletSettingRepository::UpsertByOutletIDAndKey(OutletSetting& setting) {
    db::Table<OutletSetting>::BeforeCreate(setting, json::Now());
    // Built once, on the first call. The six placeholders must match kColumns in number and order,
    // so a new column needs another one here. On conflict only value and updated_at change: if row
    // A holds "x" and the record arrives with a new id B and "y", the table keeps id A and its
    // created_at, now with "y".
    static const std::string sql =
        "INSERT INTO outlet_settings (" + db::ColumnList(db::Table<OutletSetting>::kColumns) +
        ") VALUES ($1,$2,$3,$4,$5,$6) ON CONFLICT (outlet_id, key) DO UPDATE SET value = EXCLUDED.value, "
        "updated_at = EXCLUDED.updated_at RETURNING " +
        db::ColumnList(db::Table<OutletSetting>::kColumns);
    auto rows = db_.ExecWrite(sql, db::Table<OutletSetting>::ToParams(setting));
    if (!rows) return std::unexpected(rows.error());
    // Both the insert and the DO UPDATE path return a row, so index 0 exists once the statement
    // succeeded. Copying it back replaces the id made above with the stored one.
    auto stored = db::Table<OutletSetting>::FromRow((*rows)[0], 0);
    if (!stored) return std::unexpected(stored.error());
    setting = std::move(*stored);
    return {};
}

Status OutletSettingRepository::Delete(const Uuid& id) {
    return db::Delete<OutletSetting>(db_, Where().Eq("id", P(id)));
}

Status OutletSettingRepository::DeleteByOutletIDAndKey(const Uuid& outlet_id, const std::string& key) {
    return db::Delete<OutletSetting>(db_, Where().Eq("outlet_id", P(outlet_id)).Eq("key", P(key)));
}

Result<std::map<std::string, std::string>> OutletSettingRepository::GetPrinterSettingsByOutletID(
    const Uuid& outlet_id) {
    const auto& k = entities::kPrinterSettingKeys;
    // The condition has one placeholder for each of the six keys bound; a longer key list needs
    // both extended. Keys without a row are absent from the map, while a row with a null value
    // appears as an empty string.
    auto rows = db::Find<OutletSetting>(
        db_, Where()
                 .Eq("outlet_id", P(outlet_id))
                 .Cond("key IN (?, ?, ?, ?, ?, ?)", {P(k[0]), P(k[1]), P(k[2]), P(k[3]), P(k[4]), P(k[5])}));
    if (!rows) return std::unexpected(rows.error());
    std::map<std::string, std::string> out;
    // Should a key ever have several rows, the last one read wins.
    for (auto& s : *rows) out[s.key] = s.value.value_or("");
    return out;
}

}  // namespace pos::repository
