#pragma once
// What the outlet-setting processor needs from the outlet_settings table.
#include <map>
#include <string>
#include <vector>

#include "entities/outlet_setting.hpp"
#include "util/error.hpp"

namespace pos::processor {

class OutletSettingRepository {
public:
    virtual ~OutletSettingRepository() = default;
    virtual Status Create(entities::OutletSetting& setting) = 0;
    virtual Result<entities::OutletSetting> GetByID(const Uuid& id) = 0;
    virtual Result<entities::OutletSetting> GetByOutletIDAndKey(const Uuid& outlet_id,
                                                                const std::string& key) = 0;
    // Same, with the row locked until the surrounding transaction ends.
    virtual Result<entities::OutletSetting> GetByOutletIDAndKeyForUpdate(const Uuid& outlet_id,
                                                                         const std::string& key) = 0;
    virtual Result<std::vector<entities::OutletSetting>> GetByOutletID(const Uuid& outlet_id) = 0;
    virtual Status Update(entities::OutletSetting& setting) = 0;
    // Insert when the record has no id yet, else a whole-record save by id.
    virtual Status Upsert(entities::OutletSetting& setting) = 0;
    // Sets the value of (outlet, key) in one statement, inserting the row when there is none;
    // the unique (outlet_id, key) index keeps concurrent first writes to a single row. The
    // record receives the stored row.
    virtual Status UpsertByOutletIDAndKey(entities::OutletSetting& setting) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    virtual Status DeleteByOutletIDAndKey(const Uuid& outlet_id, const std::string& key) = 0;
    // Key to value of the printer keys the outlet has rows for.
    virtual Result<std::map<std::string, std::string>> GetPrinterSettingsByOutletID(
        const Uuid& outlet_id) = 0;
};

}  // namespace pos::processor
