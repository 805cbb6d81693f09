/*
 * Serves outlet listing, lookup and update by handing validated requests to the outlet processor.
 * Mount creates the processor and the handler in that order and declares reads for the till guard
 * and the update for admin_or_manager. The methods stop at the first refused input and otherwise
 * give the processor's result to Answer.
 */
#include "handler/outlet_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OutletHandler";
constexpr std::string_view kEntity = "outlet_service";

constexpr Op kList{kHandler,         "ListOutlets",
                   Family::Envelope, constants::kCodeInternal,
                   kEntity,          "Failed to list outlets from service"};
constexpr Op kGet{kHandler,         "GetOutlet",
                  Family::Envelope, constants::kCodeInternal,
                  kEntity,          "Failed to get outlet from service"};
constexpr Op kUpdate{kHandler,         "UpdateOutlet",
                     Family::Envelope, constants::kCodeInternal,
                     kEntity,          "Failed to update outlet from service"};

// On a refusal the result is empty, and the caller's part is to return without replying.
std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid outlet ID"); }

}  // namespace

void OutletHandler::Mount(app::Wire& w) {
    auto& outlets = w.Own<processor::OutletProcessor>(w.db);
    auto* h = &w.Own<OutletHandler>(outlets);
    w.Routes([h](http::Routes& r) {
        using http::Op;
        auto managed = r.authed.Group("/outlets", {r.admin_or_manager});
        auto till = r.authed.Group("/outlets", {r.till});
        // "/outlets/list" also has the shape of "/:id". Were it to reach GetOutlet, "list" would
        // be refused as an invalid outlet ID.
        till.GET("/list", Op(h, &OutletHandler::ListOutlets));
        till.GET("/:id", Op(h, &OutletHandler::GetOutlet));
        managed.PUT("/:id", Op(h, &OutletHandler::UpdateOutlet));
    });
}

void OutletHandler::ListOutlets(http::Context& c) {
    Answer a(c, kList);
    contract::ListOutletsRequest req;
    ReadPage(c, req);
    req.search = c.Query("search");
    // Set just when there is text, so a missing or empty business_type leaves the field at its
    // default.
    if (auto type = c.Query("business_type"); !type.empty()) req.business_type = type;
    // A parsed false counts as a filter too, since the test asks whether parsing gave a value.
    // Text that does not parse leaves the field alone.
    if (auto active = util::ParseBool(c.Query("is_active"))) req.is_active = *active;
    if (!a.Check(validator_.ValidateListOutletsRequest(req))) return;
    a(outlets_.ListOutlets(a.ctx(), req));
}

void OutletHandler::GetOutlet(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(outlets_.GetOutletByID(a.ctx(), *id));
}

void OutletHandler::UpdateOutlet(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    // A body that does not bind is answered as malformed here, not as missing input.
    auto req = binding::Bind<contract::UpdateOutletRequest>(c.request.body);
    // Binding here bypasses Answer's own Bind, so this branch has to log the failure and reply
    // itself. The bind error goes to the log, while the client gets a fixed message.
    if (!req) {
        a.LogError(&req.error(), "Failed to bind JSON");
        return a.Fail(
            errors::Invalid("Invalid request body", check_code::kBody).WithLegacy(constants::kCodeMalformed));
    }
    if (!a.Check(validator_.ValidateUpdateOutletRequest(*req))) return;
    a(outlets_.UpdateOutlet(a.ctx(), *id, *req));
}

}  // namespace pos::handler
