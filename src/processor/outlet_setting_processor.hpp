/*
 * Declares the processor behind the outlet-setting service. It creates, reads, changes and deletes
 * one setting addressed by outlet and key, and reads or updates an outlet's printer settings as a
 * group. The object holds only references to the pool and two repositories, so settings live in
 * the database and nothing is cached between calls. Private helpers split the work into loading
 * the outlet for the caller, collecting its printer settings and writing a single key.
 */
#pragma once
#include "db/pool.hpp"
#include "processor/outlet_setting_repository.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/outlet_setting_service.hpp"

namespace pos::processor {

class OutletSettingProcessorImpl final : public service::OutletSettingProcessor {
public:
    // Stores references, not copies, so the pool and both repositories must outlive the processor.
    OutletSettingProcessorImpl(db::Pool& db, OutletSettingRepository& settings, OutletRepository& outlets)
        : db_(db), settings_(settings), outlets_(outlets) {}

    Result<entities::OutletSetting> CreateSetting(const Ctx& ctx,
                                                  const contract::CreateOutletSettingRequest& req) override;
    Result<entities::OutletSetting> UpdateSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                  const std::string& key,
                                                  const contract::UpdateOutletSettingRequest& req) override;
    Result<entities::OutletSetting> GetSetting(const Ctx& ctx, const Uuid& outlet_id,
                                               const std::string& key) override;
    Status DeleteSetting(const Ctx& ctx, const Uuid& outlet_id, const std::string& key) override;
    Result<contract::OutletPrinterSettings> GetPrinterSettings(const Ctx& ctx,
                                                               const Uuid& outlet_id) override;
    Result<contract::OutletPrinterSettings> UpdatePrinterSettings(
        const Ctx& ctx, const Uuid& outlet_id,
        const contract::UpdateOutletPrinterSettingsRequest& req) override;

private:
    // The outlet, or "outlet not found: ..." (also for an outlet of another organization).
    Result<entities::Outlet> LoadOutlet(const Ctx& ctx, const Uuid& outlet_id);
    // Takes an outlet entity rather than an id, so the outlet has to be loaded first.
    Result<contract::OutletPrinterSettings> ReadPrinterSettings(const entities::Outlet& outlet);
    Status upsertSetting(const Uuid& outlet_id, std::string_view key, const std::string& value);

    db::Pool& db_;
    OutletSettingRepository& settings_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
