#pragma once
#include "processor/outlet_setting_repository.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/outlet_setting_service.hpp"

namespace pos::processor {

class OutletSettingProcessorImpl final : public service::OutletSettingProcessor {
public:
    OutletSettingProcessorImpl(OutletSettingRepository& settings, OutletRepository& outlets)
        : settings_(settings), outlets_(outlets) {}

    Result<models::OutletSettingResponse> CreateSetting(
        const Uuid& organization_id, const models::CreateOutletSettingRequest& req) override;
    Result<models::OutletSettingResponse> UpdateSetting(
        const Uuid& organization_id, const Uuid& outlet_id, const std::string& key,
        const models::UpdateOutletSettingRequest& req) override;
    Result<models::OutletSettingResponse> GetSetting(const Uuid& organization_id, const Uuid& outlet_id,
                                                     const std::string& key) override;
    Status DeleteSetting(const Uuid& organization_id, const Uuid& outlet_id, const std::string& key) override;
    Result<models::OutletPrinterSettings> GetPrinterSettings(const Uuid& organization_id,
                                                             const Uuid& outlet_id) override;
    Result<models::OutletPrinterSettings> UpdatePrinterSettings(
        const Uuid& organization_id, const Uuid& outlet_id,
        const models::UpdateOutletPrinterSettingsRequest& req) override;

private:
    // The outlet, or "outlet not found: ..." (also for an outlet of another organization).
    Result<entities::Outlet> LoadOutlet(const Uuid& organization_id, const Uuid& outlet_id);
    Result<models::OutletPrinterSettings> ReadPrinterSettings(const entities::Outlet& outlet);
    Status upsertSetting(const Uuid& outlet_id, std::string_view key, const std::string& value);

    OutletSettingRepository& settings_;
    OutletRepository& outlets_;
};

}  // namespace pos::processor
