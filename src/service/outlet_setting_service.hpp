#pragma once
#include <string>

#include "models/outlet_setting_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the outlet-setting service needs from the processor. Every operation is confined to
// the given organization: an outlet of another organization is answered as a missing one.
class OutletSettingProcessor {
public:
    virtual ~OutletSettingProcessor() = default;
    virtual Result<models::OutletSettingResponse> CreateSetting(
        const Uuid& organization_id, const models::CreateOutletSettingRequest& req) = 0;
    virtual Result<models::OutletSettingResponse> UpdateSetting(
        const Uuid& organization_id, const Uuid& outlet_id, const std::string& key,
        const models::UpdateOutletSettingRequest& req) = 0;
    virtual Result<models::OutletSettingResponse> GetSetting(const Uuid& organization_id,
                                                             const Uuid& outlet_id,
                                                             const std::string& key) = 0;
    virtual Status DeleteSetting(const Uuid& organization_id, const Uuid& outlet_id,
                                 const std::string& key) = 0;
    virtual Result<models::OutletPrinterSettings> GetPrinterSettings(const Uuid& organization_id,
                                                                     const Uuid& outlet_id) = 0;
    virtual Result<models::OutletPrinterSettings> UpdatePrinterSettings(
        const Uuid& organization_id, const Uuid& outlet_id,
        const models::UpdateOutletPrinterSettingsRequest& req) = 0;
};

}  // namespace pos::service

namespace pos::handler {

class OutletSettingService {
public:
    virtual ~OutletSettingService() = default;
    virtual Result<models::OutletSettingResponse> CreateSetting(
        const Uuid& organization_id, const models::CreateOutletSettingRequest& req) = 0;
    virtual Result<models::OutletSettingResponse> UpdateSetting(
        const Uuid& organization_id, const Uuid& outlet_id, const std::string& key,
        const models::UpdateOutletSettingRequest& req) = 0;
    virtual Result<models::OutletSettingResponse> GetSetting(const Uuid& organization_id,
                                                             const Uuid& outlet_id,
                                                             const std::string& key) = 0;
    virtual Status DeleteSetting(const Uuid& organization_id, const Uuid& outlet_id,
                                 const std::string& key) = 0;
    virtual Result<models::OutletPrinterSettings> GetPrinterSettings(const Uuid& organization_id,
                                                                     const Uuid& outlet_id) = 0;
    virtual Result<models::OutletPrinterSettings> UpdatePrinterSettings(
        const Uuid& organization_id, const Uuid& outlet_id,
        const models::UpdateOutletPrinterSettingsRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Forwards every call unchanged.
class OutletSettingServiceImpl final : public handler::OutletSettingService {
public:
    explicit OutletSettingServiceImpl(OutletSettingProcessor& settings) : settings_(settings) {}
    Result<models::OutletSettingResponse> CreateSetting(
        const Uuid& organization_id, const models::CreateOutletSettingRequest& req) override {
        return settings_.CreateSetting(organization_id, req);
    }
    Result<models::OutletSettingResponse> UpdateSetting(
        const Uuid& organization_id, const Uuid& outlet_id, const std::string& key,
        const models::UpdateOutletSettingRequest& req) override {
        return settings_.UpdateSetting(organization_id, outlet_id, key, req);
    }
    Result<models::OutletSettingResponse> GetSetting(const Uuid& organization_id, const Uuid& outlet_id,
                                                     const std::string& key) override {
        return settings_.GetSetting(organization_id, outlet_id, key);
    }
    Status DeleteSetting(const Uuid& organization_id, const Uuid& outlet_id,
                         const std::string& key) override {
        return settings_.DeleteSetting(organization_id, outlet_id, key);
    }
    Result<models::OutletPrinterSettings> GetPrinterSettings(const Uuid& organization_id,
                                                             const Uuid& outlet_id) override {
        return settings_.GetPrinterSettings(organization_id, outlet_id);
    }
    Result<models::OutletPrinterSettings> UpdatePrinterSettings(
        const Uuid& organization_id, const Uuid& outlet_id,
        const models::UpdateOutletPrinterSettingsRequest& req) override {
        return settings_.UpdatePrinterSettings(organization_id, outlet_id, req);
    }

private:
    OutletSettingProcessor& settings_;
};

}  // namespace pos::service
