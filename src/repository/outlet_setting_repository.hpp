/*
 * Declares the outlet settings store behind the processor's OutletSettingRepository interface. Its
 * only state is the pool reference, so settings are read from the database on each call rather
 * than cached.
 */
#pragma once
#include "db/pool.hpp"
#include "processor/outlet_setting_repository.hpp"

namespace pos::repository {

class OutletSettingRepositoryImpl final : public processor::OutletSettingRepository {
public:
    // The pool is borrowed and must outlive the repository.
    explicit OutletSettingRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::OutletSetting& setting) override;
    Result<entities::OutletSetting> GetByID(const Uuid& id) override;
    Result<entities::OutletSetting> GetByOutletIDAndKey(const Uuid& outlet_id,
                                                        const std::string& key) override;
    Result<entities::OutletSetting> GetByOutletIDAndKeyForUpdate(const Uuid& outlet_id,
                                                                 const std::string& key) override;
    Result<std::vector<entities::OutletSetting>> GetByOutletID(const Uuid& outlet_id) override;
    Status Update(entities::OutletSetting& setting) override;
    // Suits an entity loaded earlier, whose id is set; with only an outlet and key at hand, use
    // UpsertByOutletIDAndKey.
    Status Upsert(entities::OutletSetting& setting) override;
    // On success, setting is overwritten with the row as stored.
    Status UpsertByOutletIDAndKey(entities::OutletSetting& setting) override;
    Status Delete(const Uuid& id) override;
    Status DeleteByOutletIDAndKey(const Uuid& outlet_id, const std::string& key) override;
    Result<std::map<std::string, std::string>> GetPrinterSettingsByOutletID(const Uuid& outlet_id) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
