#pragma once
// The outlet_settings table: printer settings and the receipts' outlet details.
#include <map>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "entities/outlet_setting.hpp"
#include "util/error.hpp"

namespace pos::repository {

class OutletSettingRepository {
public:
    explicit OutletSettingRepository(db::Pool& db) : db_(db) {}
    Status Create(entities::OutletSetting& setting);
    Result<entities::OutletSetting> GetByID(const Uuid& id);
    Result<entities::OutletSetting> GetByOutletIDAndKey(const Uuid& outlet_id, const std::string& key);
    // Same, with the row locked until the surrounding transaction ends.
    Result<entities::OutletSetting> GetByOutletIDAndKeyForUpdate(const Uuid& outlet_id,
                                                                 const std::string& key);
    Result<std::vector<entities::OutletSetting>> GetByOutletID(const Uuid& outlet_id);
    Status Update(entities::OutletSetting& setting);
    // Insert when the record has no id yet, else a whole-record save by id.
    Status Upsert(entities::OutletSetting& setting);
    // Sets the value of (outlet, key) in one statement, inserting the row when there is none;
    // the unique (outlet_id, key) index keeps concurrent first writes to a single row. The
    // record receives the stored row.
    Status UpsertByOutletIDAndKey(entities::OutletSetting& setting);
    Status Delete(const Uuid& id);
    Status DeleteByOutletIDAndKey(const Uuid& outlet_id, const std::string& key);
    // Key to value of the printer keys the outlet has rows for.
    Result<std::map<std::string, std::string>> GetPrinterSettingsByOutletID(const Uuid& outlet_id);

private:
    db::Pool& db_;
};

}  // namespace pos::repository
