#pragma once
#include <string>

#include "contract/outlet_setting_contract.hpp"
#include "db/pool.hpp"
#include "entities/tenant.hpp"
#include "repository/outlet_setting_repository.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// An outlet's settings and its printer profile. Every operation is confined to the caller's
// organization: an outlet of another organization is answered as a missing one.
class OutletSettingProcessor {
public:
    OutletSettingProcessor(db::Pool& db, repository::OutletSettingRepository& settings)
        : db_(db), settings_(settings) {}

    Result<entities::OutletSetting> CreateSetting(const Ctx& ctx,
                                                  const contract::CreateOutletSettingRequest& req);
    Result<entities::OutletSetting> UpdateSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                  const std::string& key,
                                                  const contract::UpdateOutletSettingRequest& req);
    Result<entities::OutletSetting> GetSetting(const Ctx& ctx, const Uuid& outlet_id, const std::string& key);
    Status DeleteSetting(const Ctx& ctx, const Uuid& outlet_id, const std::string& key);
    Result<contract::OutletPrinterSettings> GetPrinterSettings(const Ctx& ctx, const Uuid& outlet_id);
    Result<contract::OutletPrinterSettings> UpdatePrinterSettings(
        const Ctx& ctx, const Uuid& outlet_id, const contract::UpdateOutletPrinterSettingsRequest& req);

private:
    // The outlet, or "outlet not found: ..." (also for an outlet of another organization).
    Result<entities::Outlet> LoadOutlet(const Ctx& ctx, const Uuid& outlet_id);
    // Takes an outlet entity rather than an id, so the outlet has to be loaded first.
    Result<contract::OutletPrinterSettings> ReadPrinterSettings(const entities::Outlet& outlet);
    Status upsertSetting(const Uuid& outlet_id, std::string_view key, const std::string& value);

    db::Pool& db_;
    repository::OutletSettingRepository& settings_;
};

}  // namespace pos::processor
