/*
 * Keeps key/value settings for outlets, and a printer profile assembled from some of them. Each
 * public operation calls LoadOutlet before it touches a setting; the settings calls carry no
 * organization, so that order is what keeps a caller away from other organizations' settings.
 * Single settings have separate create and update paths, while printer fields go through
 * upsertSetting, which needs no existing row. Both printer operations finish in
 * ReadPrinterSettings, so their replies are built the same way from stored rows.
 */
#include "processor/outlet_setting_processor.hpp"

namespace pos::processor {

// The owner is compared after the fetch because the lookup is by id alone. Callers working on one
// setting use only the success or failure; the printer operations keep the outlet, whose name goes
// into the profile call.
Result<entities::Outlet> OutletSettingProcessorImpl::LoadOutlet(const Ctx& ctx, const Uuid& outlet_id) {
    auto outlet = outlets_.GetByID(outlet_id);
    if (!outlet) return std::unexpected(Error::Wrap("outlet not found", outlet.error()));
    if (outlet->organization_id != ctx.caller.OrganizationID)
        return std::unexpected(Error::Wrap("outlet not found", errors::RecordNotFound()));
    return outlet;
}

Result<entities::OutletSetting> OutletSettingProcessorImpl::CreateSetting(
    const Ctx& ctx, const contract::CreateOutletSettingRequest& req) {
    if (auto outlet = LoadOutlet(ctx, req.outlet_id); !outlet) return std::unexpected(outlet.error());
    // A hit means the key is taken. A missing row comes back as an error, so the error case is the
    // normal way on to Create.
    if (auto existing = settings_.GetByOutletIDAndKey(req.outlet_id, req.key); existing)
        return Fail(fmt::format("setting with key '{}' already exists for this outlet", req.key));
    entities::OutletSetting setting;
    setting.outlet_id = req.outlet_id;
    setting.key = req.key;
    setting.value = req.value;
    if (auto ok = settings_.Create(setting); !ok)
        return std::unexpected(Error::Wrap("failed to create setting", ok.error()));
    return setting;
}

Result<entities::OutletSetting> OutletSettingProcessorImpl::UpdateSetting(
    const Ctx& ctx, const Uuid& outlet_id, const std::string& key,
    const contract::UpdateOutletSettingRequest& req) {
    if (auto outlet = LoadOutlet(ctx, outlet_id); !outlet) return std::unexpected(outlet.error());
    entities::OutletSetting setting;
    // Locked from the read to the whole-row save, so a concurrent write is not undone.
    auto done = db_.Transaction([&]() -> Status {
        // The row must already exist: unlike the printer fields, an update here does not insert
        // one.
        auto stored = settings_.GetByOutletIDAndKeyForUpdate(outlet_id, key);
        if (!stored) return std::unexpected(Error::Wrap("setting not found", stored.error()));
        setting = std::move(*stored);
        // Only the value changes; the outlet and key stay as loaded, and the whole row is then
        // saved.
        setting.value = req.value;
        if (auto ok = settings_.Update(setting); !ok)
            return std::unexpected(Error::Wrap("failed to update setting", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return setting;
}

Result<entities::OutletSetting> OutletSettingProcessorImpl::GetSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                                       const std::string& key) {
    if (auto outlet = LoadOutlet(ctx, outlet_id); !outlet) return std::unexpected(outlet.error());
    auto setting = settings_.GetByOutletIDAndKey(outlet_id, key);
    if (!setting) return std::unexpected(Error::Wrap("setting not found", setting.error()));
    return setting;
}

Status OutletSettingProcessorImpl::DeleteSetting(const Ctx& ctx, const Uuid& outlet_id,
                                                 const std::string& key) {
    if (auto outlet = LoadOutlet(ctx, outlet_id); !outlet) return std::unexpected(outlet.error());
    // The setting is not looked up first, so the outcome for a key without a row is whatever the
    // repository returns.
    if (auto ok = settings_.DeleteByOutletIDAndKey(outlet_id, key); !ok)
        return std::unexpected(Error::Wrap("failed to delete setting", ok.error()));
    return {};
}

Result<contract::OutletPrinterSettings> OutletSettingProcessorImpl::ReadPrinterSettings(
    const entities::Outlet& outlet) {
    auto stored = settings_.GetPrinterSettingsByOutletID(outlet.id);
    if (!stored) return std::unexpected(Error::Wrap("failed to get printer settings", stored.error()));
    // The map holds only printer keys that have rows; the outlet's own name is passed beside it.
    return contract::PrinterProfile(outlet.name, *stored);
}

Result<contract::OutletPrinterSettings> OutletSettingProcessorImpl::GetPrinterSettings(
    const Ctx& ctx, const Uuid& outlet_id) {
    auto outlet = LoadOutlet(ctx, outlet_id);
    if (!outlet) return std::unexpected(outlet.error());
    return ReadPrinterSettings(*outlet);
}

Result<contract::OutletPrinterSettings> OutletSettingProcessorImpl::UpdatePrinterSettings(
    const Ctx& ctx, const Uuid& outlet_id, const contract::UpdateOutletPrinterSettingsRequest& req) {
    auto outlet = LoadOutlet(ctx, outlet_id);
    if (!outlet) return std::unexpected(outlet.error());
    // Fixed order; the first failure stops, fields written before it stay written.
    const struct {
        // Refers to the optional inside the request instead of copying it, so the table must not
        // outlive req.
        const std::optional<std::string>& value;
        std::string_view key;
        const char* failure;
    } steps[] = {
        {req.outlet_name, entities::kPrinterOutletName, "failed to update outlet name"},
        {req.address, entities::kPrinterAddress, "failed to update address"},
        {req.phone_number, entities::kPrinterPhoneNumber, "failed to update phone number"},
        {req.paper_size, entities::kPrinterPaperSize, "failed to update paper size"},
        {req.footer, entities::kPrinterFooter, "failed to update footer"},
        {req.footer_hashtag, entities::kPrinterFooterHashtag, "failed to update footer hashtag"},
    };
    // Each field is its own write, with no transaction around the loop. If address and footer are
    // sent and the footer fails, the new address is already stored and the caller gets "failed to
    // update footer".
    for (const auto& step : steps) {
        // An absent field leaves its row alone, while an empty string counts as present and is
        // written.
        if (!step.value) continue;
        if (auto ok = upsertSetting(outlet_id, step.key, *step.value); !ok)
            return std::unexpected(Error::Wrap(step.failure, ok.error()));
    }
    // Read back from the table, so the reply also covers fields the request left out. The outlet
    // loaded earlier still serves, since the loop writes settings and not the outlet row.
    return ReadPrinterSettings(*outlet);
}

// One statement behind the unique (outlet_id, key) index, so concurrent first writes of a
// key cannot leave two rows.
Status OutletSettingProcessorImpl::upsertSetting(const Uuid& outlet_id, std::string_view key,
                                                 const std::string& value) {
    // No id is set, because the row is matched by outlet and key.
    entities::OutletSetting setting;
    setting.outlet_id = outlet_id;
    setting.key = std::string(key);
    setting.value = value;
    return settings_.UpsertByOutletIDAndKey(setting);
}

}  // namespace pos::processor
