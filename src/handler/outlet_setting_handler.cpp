/*
 * Reads and updates an outlet's printer settings over HTTP, answering in the Printer family. Mount
 * chains repository, processor and handler, each built from the one before, and puts both routes
 * behind admin_or_manager. The methods get the outlet id through OutletID, which replies by itself
 * when the id is bad.
 */
#include "handler/outlet_setting_handler.hpp"

#include "handler/answer.hpp"
#include "repository/outlet_setting_repository.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OutletSettingHandlerImpl";

// The failure line is also the error's title.
constexpr Op kGet{kHandler, "GetPrinterSettings", Family::Printer, {}, {}, "Failed to get printer settings"};
constexpr Op kUpdate{
    kHandler, "UpdatePrinterSettings", Family::Printer, {}, {}, "Failed to update printer settings"};

std::optional<Uuid> OutletID(Answer& a) {
    // Parsed here and not through Answer's PathID, so the refusal can carry a detail and a
    // separate short line.
    auto id = Uuid::Parse(a.http().Param("outlet_id"));
    if (!id)
        a.Fail(errors::Invalid("Outlet ID must be a valid UUID", check_code::kIdentifier, "outlet_id"),
               "Invalid outlet ID");
    // Returned on both paths: after a failure it is empty, which tells the caller to stop.
    return id;
}

}  // namespace

void OutletSettingHandlerImpl::Mount(app::Wire& w) {
    auto& settings = w.Own<repository::OutletSettingRepository>(w.db);
    // The variable has the namespace's name, yet the type still resolves: a name before :: is
    // looked up without regard to variables.
    auto& processor = w.Own<processor::OutletSettingProcessor>(w.db, settings);
    auto* h = &w.Own<OutletSettingHandlerImpl>(processor);
    w.Routes([h](http::Routes& r) {
        using http::Op;
        auto managed = r.authed.Group("/outlets", {r.admin_or_manager});
        managed.GET("/printer-setting/:outlet_id", Op(h, &OutletSettingHandlerImpl::GetPrinterSettings));
        managed.PUT("/printer-setting/:outlet_id", Op(h, &OutletSettingHandlerImpl::UpdatePrinterSettings));
    });
}

void OutletSettingHandlerImpl::GetPrinterSettings(http::Context& c) {
    Answer a(c, kGet);
    auto outlet_id = OutletID(a);
    if (!outlet_id) return;
    a(settings_.GetPrinterSettings(a.ctx(), *outlet_id));
}

void OutletSettingHandlerImpl::UpdatePrinterSettings(http::Context& c) {
    Answer a(c, kUpdate);
    // The body is checked before the outlet id.
    auto req = a.Bind<contract::UpdateOutletPrinterSettingsRequest>();
    // When body and id are both wrong, this return means that just the body's refusal is sent.
    if (!req) return;
    auto outlet_id = OutletID(a);
    if (!outlet_id) return;
    a(settings_.UpdatePrinterSettings(a.ctx(), *outlet_id, *req));
}

}  // namespace pos::handler
