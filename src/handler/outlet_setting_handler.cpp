#include "handler/outlet_setting_handler.hpp"

#include "contract/response.hpp"
#include "util/response_writer.hpp"

namespace pos::handler {
namespace {

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

// This family's error bodies carry code 0 and no details.
void Failed(http::Context& c, int status, std::string error, std::string message) {
    util::WriteJson(c, status,
                    contract::ErrorResponse{std::move(error), std::move(message), nullptr, 0}.ToJson());
}

void BadOutletID(http::Context& c, std::string_view method) {
    Log(c).Errorf(nullptr, "OutletSettingHandlerImpl::{} -> Invalid outlet ID", method);
    Failed(c, 400, "Invalid outlet ID", "Outlet ID must be a valid UUID");
}

void Succeeded(http::Context& c, const models::OutletPrinterSettings& settings) {
    util::WriteJson(c, 200, contract::SuccessResponse{"", settings.ToJson()}.ToJson());
}

}  // namespace

void OutletSettingHandlerImpl::GetPrinterSettings(http::Context& c) {
    auto outlet_id = Uuid::Parse(c.Param("outlet_id"));
    if (!outlet_id) return BadOutletID(c, "GetPrinterSettings");
    auto info = http::FromRequestContext(c.values);
    auto settings = service_.GetPrinterSettings(info.OrganizationID, *outlet_id);
    if (!settings) {
        Log(c).Errorf(settings.error(),
                      "OutletSettingHandlerImpl::GetPrinterSettings -> Failed to get printer settings");
        return Failed(c, 500, "Failed to get printer settings", settings.error().Message());
    }
    Log(c).Info("OutletSettingHandlerImpl::GetPrinterSettings -> Success");
    Succeeded(c, *settings);
}

void OutletSettingHandlerImpl::UpdatePrinterSettings(http::Context& c) {
    // The body is checked before the outlet id.
    auto req = binding::Bind<contract::UpdateOutletPrinterSettingsRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(),
                      "OutletSettingHandlerImpl::UpdatePrinterSettings -> request binding failed");
        return Failed(c, 400, "Invalid request body", req.error().Message());
    }
    auto outlet_id = Uuid::Parse(c.Param("outlet_id"));
    if (!outlet_id) return BadOutletID(c, "UpdatePrinterSettings");
    auto info = http::FromRequestContext(c.values);
    auto settings = service_.UpdatePrinterSettings(info.OrganizationID, *outlet_id, *req);
    if (!settings) {
        Log(c).Errorf(settings.error(),
                      "OutletSettingHandlerImpl::UpdatePrinterSettings -> Failed to update printer settings");
        return Failed(c, 500, "Failed to update printer settings", settings.error().Message());
    }
    Log(c).Info("OutletSettingHandlerImpl::UpdatePrinterSettings -> Success");
    Succeeded(c, *settings);
}

}  // namespace pos::handler
