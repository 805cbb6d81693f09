/*
 * Carries outlet settings, both general ones addressed by key and the printer settings, from the
 * handler side to the processor. The two interfaces declare the same operations with the same
 * types, and the class between them is defined inline, so no source file is needed for it. Results
 * stay results: failures are returned as errors and not wrapped in envelopes, which leaves the
 * final form of the answer to the caller.
 */
#pragma once
#include <string>

#include "contract/outlet_setting_contract.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the outlet-setting service needs from the processor. Every operation is confined to
// the caller's organization: an outlet of another organization is answered as a missing one.
class OutletSettingProcessor {
public:
    // Virtual because implementations are used through this base type.
    virtual ~OutletSettingProcessor() = default;
    // Has no outlet or key argument, unlike the other keyed calls, so whatever identifies the new
    // setting must be in req.
    virtual Result<contract::OutletSettingResponse> CreateSetting(
        const Ctx& ctx, const contract::CreateOutletSettingRequest& req) = 0;
    // The outlet and the key together address the setting; req holds only what should change.
    virtual Result<contract::OutletSettingResponse> UpdateSetting(
        const Ctx& ctx, const Uuid& outlet_id, const std::string& key,
        const contract::UpdateOutletSettingRequest& req) = 0;
    virtual Result<contract::OutletSettingResponse> GetSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                               const std::string& key) = 0;
    // Success carries no value, so the caller has to supply any confirmation text.
    virtual Status DeleteSetting(const Ctx& ctx, const Uuid& outlet_id, const std::string& key) = 0;
    // Printer settings are addressed by the outlet alone and have a typed structure, not a key.
    virtual Result<contract::OutletPrinterSettings> GetPrinterSettings(const Ctx& ctx,
                                                                       const Uuid& outlet_id) = 0;
    // Returns the same type as the read, so a caller can handle both answers alike.
    virtual Result<contract::OutletPrinterSettings> UpdatePrinterSettings(
        const Ctx& ctx, const Uuid& outlet_id, const contract::UpdateOutletPrinterSettingsRequest& req) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Kept separate from the processor interface although the signatures match, so the handler side
// does not depend on the processor type. A changed signature has to be changed in both interfaces
// and in the class below.
class OutletSettingService {
public:
    virtual ~OutletSettingService() = default;
    virtual Result<contract::OutletSettingResponse> CreateSetting(
        const Ctx& ctx, const contract::CreateOutletSettingRequest& req) = 0;
    virtual Result<contract::OutletSettingResponse> UpdateSetting(
        const Ctx& ctx, const Uuid& outlet_id, const std::string& key,
        const contract::UpdateOutletSettingRequest& req) = 0;
    virtual Result<contract::OutletSettingResponse> GetSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                               const std::string& key) = 0;
    virtual Status DeleteSetting(const Ctx& ctx, const Uuid& outlet_id, const std::string& key) = 0;
    virtual Result<contract::OutletPrinterSettings> GetPrinterSettings(const Ctx& ctx,
                                                                       const Uuid& outlet_id) = 0;
    virtual Result<contract::OutletPrinterSettings> UpdatePrinterSettings(
        const Ctx& ctx, const Uuid& outlet_id, const contract::UpdateOutletPrinterSettingsRequest& req) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Forwards every call unchanged.
class OutletSettingServiceImpl final : public handler::OutletSettingService {
public:
    // Keeps a reference only: the processor must outlive this service.
    explicit OutletSettingServiceImpl(OutletSettingProcessor& settings) : settings_(settings) {}
    Result<contract::OutletSettingResponse> CreateSetting(
        const Ctx& ctx, const contract::CreateOutletSettingRequest& req) override {
        // Returned as it is, with no added prefix, so the processor's error text reaches the
        // caller word for word.
        return settings_.CreateSetting(ctx, req);
    }
    Result<contract::OutletSettingResponse> UpdateSetting(
        const Ctx& ctx, const Uuid& outlet_id, const std::string& key,
        const contract::UpdateOutletSettingRequest& req) override {
        // The key is not checked for being empty, nor the outlet ID for being nil; both go on as
        // given.
        return settings_.UpdateSetting(ctx, outlet_id, key, req);
    }
    Result<contract::OutletSettingResponse> GetSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                       const std::string& key) override {
        return settings_.GetSetting(ctx, outlet_id, key);
    }
    Status DeleteSetting(const Ctx& ctx, const Uuid& outlet_id, const std::string& key) override {
        return settings_.DeleteSetting(ctx, outlet_id, key);
    }
    Result<contract::OutletPrinterSettings> GetPrinterSettings(const Ctx& ctx,
                                                               const Uuid& outlet_id) override {
        return settings_.GetPrinterSettings(ctx, outlet_id);
    }
    Result<contract::OutletPrinterSettings> UpdatePrinterSettings(
        const Ctx& ctx, const Uuid& outlet_id,
        const contract::UpdateOutletPrinterSettingsRequest& req) override {
        return settings_.UpdatePrinterSettings(ctx, outlet_id, req);
    }

private:
    // The only member, and not owned. There is no cache here, so each read goes to the processor.
    OutletSettingProcessor& settings_;
};

}  // namespace pos::service
