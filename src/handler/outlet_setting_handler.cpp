/*
 * Reads and updates an outlet's printer settings. Input errors are answered 400 and service errors
 * 500, both with a body built by Refusal, and success is answered 200 with the settings the
 * service returned. Both operations take the outlet from the path through OutletID.
 */
#include "handler/outlet_setting_handler.hpp"

#include "handler/reply.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OutletSettingHandlerImpl";

// This family's error bodies carry code 0 and no details.
contract::ErrorResponse Refusal(std::string error, std::string message) {
    return contract::ErrorResponse{std::move(error), std::move(message), nullptr, 0};
}

// On nullopt the 400 has already been written, so the caller must return without replying again.
std::optional<Uuid> OutletID(Reply& r) {
    auto id = Uuid::Parse(r.http().Param("outlet_id"));
    if (!id)
        r.ErrorBody(400, Refusal("Invalid outlet ID", "Outlet ID must be a valid UUID"), "Invalid outlet ID");
    return id;
}

}  // namespace

void OutletSettingHandlerImpl::GetPrinterSettings(http::Context& c) {
    Reply r(c, kHandler, "GetPrinterSettings");
    auto outlet_id = OutletID(r);
    if (!outlet_id) return;
    auto settings = service_.GetPrinterSettings(r.ctx(), *outlet_id);
    if (!settings) {
        constexpr const char* failure = "Failed to get printer settings";
        // The fixed text becomes the body's error and the service's own wording its message; the
        // error itself is passed along as well.
        return r.ErrorBody(500, Refusal(failure, settings.error().Message()), failure, &settings.error());
    }
    r.LogInfo("Success");
    // The message is left empty; the settings are the payload.
    r.Message(200, "", json::RawOf(*settings));
}

void OutletSettingHandlerImpl::UpdatePrinterSettings(http::Context& c) {
    Reply r(c, kHandler, "UpdatePrinterSettings");
    // The body is checked before the outlet id.
    auto req = binding::Bind<contract::UpdateOutletPrinterSettingsRequest>(c.request.body);
    // A request with a bad body and a bad outlet id is therefore answered "Invalid request body",
    // with the decoder's wording as the message.
    if (!req)
        return r.ErrorBody(400, Refusal("Invalid request body", req.error().Message()),
                           "request binding failed", &req.error());
    auto outlet_id = OutletID(r);
    if (!outlet_id) return;
    auto settings = service_.UpdatePrinterSettings(r.ctx(), *outlet_id, *req);
    if (!settings) {
        constexpr const char* failure = "Failed to update printer settings";
        return r.ErrorBody(500, Refusal(failure, settings.error().Message()), failure, &settings.error());
    }
    r.LogInfo("Success");
    // The reply shows the settings as the service returned them, not the request's body.
    r.Message(200, "", json::RawOf(*settings));
}

}  // namespace pos::handler
