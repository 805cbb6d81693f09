#include "handler/payment_method_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "PaymentMethodHandler";
constexpr std::string_view kEntity = "payment_method";

constexpr Op kCreate{kHandler,         "CreatePaymentMethod",
                     Family::Envelope, "PAYMENT_METHOD_CREATE_ERROR",
                     kEntity,          "Failed to create payment method from service"};
constexpr Op kList{kHandler,         "ListPaymentMethods",
                   Family::Envelope, "PAYMENT_METHOD_LIST_ERROR",
                   kEntity,          "Failed to list payment methods from service"};
constexpr Op kGet{kHandler,         "GetPaymentMethod",
                  Family::Envelope, "PAYMENT_METHOD_NOT_FOUND",
                  kEntity,          "Failed to get payment method from service"};
constexpr Op kUpdate{kHandler,         "UpdatePaymentMethod",
                     Family::Envelope, "PAYMENT_METHOD_UPDATE_ERROR",
                     kEntity,          "Failed to update payment method from service"};
constexpr Op kDelete{kHandler,         "DeletePaymentMethod",
                     Family::Envelope, "PAYMENT_METHOD_DELETE_ERROR",
                     kEntity,          "Failed to delete payment method from service"};
constexpr Op kActive{kHandler,         "GetActivePaymentMethodsByOrganization",
                     Family::Envelope, "PAYMENT_METHOD_LIST_ERROR",
                     kEntity,          "Failed to get active payment methods from service"};

std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid payment method ID"); }

}  // namespace

void PaymentMethodHandler::Mount(app::Wire& w) {
    auto& methods = w.Own<processor::PaymentMethodProcessor>(w.db);
    auto* h = &w.Own<PaymentMethodHandler>(methods);
    w.Routes([h](http::Routes& r) {
        using http::Op;
        auto managed = r.authed.Group("/payment-methods", {r.admin_or_manager});
        auto till = r.authed.Group("/payment-methods", {r.till});
        managed.POST("", Op(h, &PaymentMethodHandler::CreatePaymentMethod));
        till.GET("", Op(h, &PaymentMethodHandler::ListPaymentMethods));
        till.GET("/:id", Op(h, &PaymentMethodHandler::GetPaymentMethod));
        managed.PUT("/:id", Op(h, &PaymentMethodHandler::UpdatePaymentMethod));
        managed.DELETE("/:id", Op(h, &PaymentMethodHandler::DeletePaymentMethod));
        till.GET("/organization/:organization_id/active",
                 Op(h, &PaymentMethodHandler::GetActivePaymentMethodsByOrganization));
    });
}

void PaymentMethodHandler::CreatePaymentMethod(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreatePaymentMethodRequest>();
    if (!req || !a.Check(validator_.ValidateCreatePaymentMethodRequest(*req))) return;
    a(methods_.CreatePaymentMethod(a.ctx(), *req));
}

void PaymentMethodHandler::ListPaymentMethods(http::Context& c) {
    Answer a(c, kList);
    contract::ListPaymentMethodsRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    if (auto type = c.Query("type"); !type.empty()) req.type = type;
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (!a.Check(validator_.ValidateListPaymentMethodsRequest(req))) return;
    a(methods_.ListPaymentMethods(a.ctx(), req));
}

void PaymentMethodHandler::GetPaymentMethod(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(methods_.GetPaymentMethodByID(a.ctx(), *id));
}

void PaymentMethodHandler::UpdatePaymentMethod(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdatePaymentMethodRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateUpdatePaymentMethodRequest(*req))) return;
    a(methods_.UpdatePaymentMethod(a.ctx(), *id, *req));
}

void PaymentMethodHandler::DeletePaymentMethod(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    OrderedJson data = OrderedJson::object();
    data["message"] = "Payment method deleted successfully";
    a(methods_.DeletePaymentMethod(a.ctx(), *id), data);
}

void PaymentMethodHandler::GetActivePaymentMethodsByOrganization(http::Context& c) {
    Answer a(c, kActive);
    // The path names the organization; only the caller's own is served, another one is missing
    // (both answered as a malformed id under the default version).
    auto org = Uuid::Parse(c.Param("organization_id"));
    if (!org)
        return a.Fail(errors::Invalid("Invalid organization ID", check_code::kIdentifier, "organization_id")
                          .WithLegacy(constants::kCodeMalformed),
                      "Invalid organization ID");
    if (*org != a.ctx().caller.OrganizationID)
        return a.Fail(errors::NotFound("Invalid organization ID", "organization_not_found")
                          .WithLegacy(constants::kCodeMalformed),
                      "Invalid organization ID");
    a(methods_.GetActivePaymentMethods(a.ctx()));
}

}  // namespace pos::handler
