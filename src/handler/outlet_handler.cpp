#include "handler/outlet_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/envelope_reply.hpp"
#include "util/parse.hpp"
#include "util/response_writer.hpp"

namespace pos::handler {
namespace {

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

}  // namespace

std::optional<Uuid> OutletHandler::PathID(http::Context& c, std::string_view method) {
    auto id = Uuid::Parse(c.Param("id"));
    if (!id) {
        Log(c).Errorf(nullptr, "OutletHandler::{} -> Invalid outlet ID", method);
        envelope::RequestFailed(c, constants::kCodeMalformed, "Invalid outlet ID", method);
    }
    return id;
}

void OutletHandler::ListOutlets(http::Context& c) {
    auto info = http::FromRequestContext(c.values);
    contract::ListOutletsRequest req;
    req.organization_id = info.OrganizationID;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    if (auto type = c.Query("business_type"); !type.empty()) req.business_type = type;
    if (auto active = util::ParseBool(c.Query("is_active"))) req.is_active = *active;
    if (auto bad = validator_.ValidateListOutletsRequest(req)) {
        Log(c).Errorf(nullptr, "OutletHandler::ListOutlets -> request validation failed");
        return envelope::RequestFailed(c, bad->code, bad->message, "ListOutlets");
    }
    envelope::Answer(c, "OutletHandler", service_.ListOutlets(req), "ListOutlets", "Failed to list outlets from service");
}

void OutletHandler::GetOutlet(http::Context& c) {
    auto id = PathID(c, "GetOutlet");
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    envelope::Answer(c, "OutletHandler", service_.GetOutletByID(info.OrganizationID, *id), "GetOutlet",
           "Failed to get outlet from service");
}

void OutletHandler::UpdateOutlet(http::Context& c) {
    auto id = PathID(c, "UpdateOutlet");
    if (!id) return;
    auto req = binding::Bind<contract::UpdateOutletRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "OutletHandler::UpdateOutlet -> Failed to bind JSON");
        return envelope::RequestFailed(c, constants::kCodeMalformed, "Invalid request body", "UpdateOutlet");
    }
    req->organization_id = http::FromRequestContext(c.values).OrganizationID;
    if (auto bad = validator_.ValidateUpdateOutletRequest(*req)) {
        Log(c).Errorf(nullptr, "OutletHandler::UpdateOutlet -> request validation failed");
        return envelope::RequestFailed(c, bad->code, bad->message, "UpdateOutlet");
    }
    envelope::Answer(c, "OutletHandler", service_.UpdateOutlet(*id, *req), "UpdateOutlet", "Failed to update outlet from service");
}

}  // namespace pos::handler
