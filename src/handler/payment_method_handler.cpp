#include "handler/payment_method_handler.hpp"

#include "constants/error_codes.hpp"
#include "util/parse.hpp"
#include "util/response_writer.hpp"

namespace pos::handler {
namespace {

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

std::string Method(std::string_view op) { return fmt::format("PaymentMethodHandler::{}", op); }

void Reply(http::Context& c, std::string_view op, std::string_view code, std::string cause) {
    util::HandleResponse(c, contract::ErrorEnvelope(std::string(code), "request", std::move(cause)),
                         Method(op));
}

void Invalid(http::Context& c, std::string_view op, const validator::ValidationError& bad) {
    Reply(c, op, bad.code, bad.message);
}

std::optional<Uuid> PathID(http::Context& c, std::string_view op) {
    auto id = Uuid::Parse(c.Param("id"));
    if (!id) {
        Log(c).Errorf(nullptr, "PaymentMethodHandler::{} -> Invalid payment method ID", op);
        Reply(c, op, constants::kCodeMalformed, "Invalid payment method ID");
    }
    return id;
}

// Passes the service's envelope on, logging its first error.
void Answer(http::Context& c, std::string_view op, const contract::Response& r, std::string_view failure) {
    if (r.HasErrors()) {
        Error first(r.GetErrors()->front().Error());
        Log(c).Errorf(first, "PaymentMethodHandler::{} -> {}", op, failure);
    }
    util::HandleResponse(c, r, Method(op));
}

}  // namespace

void PaymentMethodHandler::CreatePaymentMethod(http::Context& c) {
    constexpr std::string_view op = "CreatePaymentMethod";
    auto req = binding::Bind<contract::CreatePaymentMethodRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "PaymentMethodHandler::CreatePaymentMethod -> request binding failed");
        return Reply(c, op, constants::kCodeMissingInput, req.error().Message());
    }
    if (auto bad = validator_.ValidateCreatePaymentMethodRequest(*req)) return Invalid(c, op, *bad);
    auto info = http::FromRequestContext(c.values);
    Answer(c, op, service_.CreatePaymentMethod(info.OrganizationID, *req),
           "Failed to create payment method from service");
}

void PaymentMethodHandler::ListPaymentMethods(http::Context& c) {
    constexpr std::string_view op = "ListPaymentMethods";
    auto info = http::FromRequestContext(c.values);
    contract::ListPaymentMethodsRequest req;
    req.organization_id = info.OrganizationID;  // never the query's organization_id
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    if (auto type = c.Query("type"); !type.empty()) req.type = type;
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto bad = validator_.ValidateListPaymentMethodsRequest(req)) {
        Log(c).Errorf(nullptr, "PaymentMethodHandler::ListPaymentMethods -> request validation failed");
        return Invalid(c, op, *bad);
    }
    Answer(c, op, service_.ListPaymentMethods(info.OrganizationID, req),
           "Failed to list payment methods from service");
}

void PaymentMethodHandler::GetPaymentMethod(http::Context& c) {
    constexpr std::string_view op = "GetPaymentMethod";
    auto id = PathID(c, op);
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Answer(c, op, service_.GetPaymentMethodByID(info.OrganizationID, *id),
           "Failed to get payment method from service");
}

void PaymentMethodHandler::UpdatePaymentMethod(http::Context& c) {
    constexpr std::string_view op = "UpdatePaymentMethod";
    auto id = PathID(c, op);
    if (!id) return;
    auto req = binding::Bind<contract::UpdatePaymentMethodRequest>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "PaymentMethodHandler::UpdatePaymentMethod -> request binding failed");
        return Reply(c, op, constants::kCodeMissingInput, "Invalid request body");
    }
    if (auto bad = validator_.ValidateUpdatePaymentMethodRequest(*req)) return Invalid(c, op, *bad);
    auto info = http::FromRequestContext(c.values);
    Answer(c, op, service_.UpdatePaymentMethod(info.OrganizationID, *id, *req),
           "Failed to update payment method from service");
}

void PaymentMethodHandler::DeletePaymentMethod(http::Context& c) {
    constexpr std::string_view op = "DeletePaymentMethod";
    auto id = PathID(c, op);
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Answer(c, op, service_.DeletePaymentMethod(info.OrganizationID, *id),
           "Failed to delete payment method from service");
}

void PaymentMethodHandler::GetActivePaymentMethodsByOrganization(http::Context& c) {
    constexpr std::string_view op = "GetActivePaymentMethodsByOrganization";
    auto info = http::FromRequestContext(c.values);
    auto org = Uuid::Parse(c.Param("organization_id"));
    if (!org || *org != info.OrganizationID) {
        Log(c).Errorf(
            nullptr,
            "PaymentMethodHandler::GetActivePaymentMethodsByOrganization -> Invalid organization ID");
        return Reply(c, op, constants::kCodeMalformed, "Invalid organization ID");
    }
    Answer(c, op, service_.GetActivePaymentMethodsByOrganization(*org),
           "Failed to get active payment methods from service");
}

}  // namespace pos::handler
