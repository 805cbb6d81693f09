#include "handler/customer_handler.hpp"

#include "constants/error_codes.hpp"
#include "util/parse.hpp"
#include "util/response_writer.hpp"

namespace pos::handler {
namespace {

const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

void Reply(http::Context& c, std::string_view op, std::string code, std::string entity, std::string cause) {
    util::HandleResponse(c, contract::ErrorEnvelope(std::move(code), std::move(entity), std::move(cause)),
                         fmt::format("CustomerHandler::{}", op));
}

void Ok(http::Context& c, std::string_view op, OrderedJson data) {
    util::HandleResponse(c, contract::Response::Success(std::move(data)),
                         fmt::format("CustomerHandler::{}", op));
}

std::optional<Uuid> PathID(http::Context& c, std::string_view op) {
    auto id = Uuid::Parse(c.Param("id"));
    if (!id) {
        Log(c).Errorf(nullptr, "CustomerHandler::{} -> Invalid customer ID", op);
        Reply(c, op, std::string(constants::kCodeMalformed), "request", "Invalid customer ID");
    }
    return id;
}

template <class T>
std::optional<T> Body(http::Context& c, std::string_view op) {
    auto req = binding::Bind<T>(c.request.body);
    if (!req) {
        Log(c).Errorf(req.error(), "CustomerHandler::{} -> request binding failed", op);
        Reply(c, op, std::string(constants::kCodeMissingInput), "request", req.error().Message());
        return std::nullopt;
    }
    return std::move(*req);
}

// Validator codes are not in the status table, so these answer 500.
bool Checked(http::Context& c, std::string_view op, const validator::Check& bad) {
    if (!bad) return true;
    Log(c).Errorf(nullptr, "CustomerHandler::{} -> request validation failed", op);
    Reply(c, op, bad->code, "request", bad->message);
    return false;
}

void ServiceFailed(http::Context& c, std::string_view op, const Error& e, std::string_view text) {
    Log(c).Errorf(e, "CustomerHandler::{} -> {}", op, text);
    Reply(c, op, std::string(constants::kCodeInternal), "customer_service", e.Message());
}

}  // namespace

std::unique_ptr<CustomerHandler> NewCustomerHandler(CustomerService& service, CustomerValidator& validator) {
    return std::make_unique<CustomerHandler>(service, validator);
}

void CustomerHandler::CreateCustomer(http::Context& c) {
    constexpr std::string_view op = "CreateCustomer";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    auto req = Body<contract::CreateCustomerRequest>(c, op);
    if (!req || !Checked(c, op, validator_.ValidateCreateCustomerRequest(&*req))) return;
    auto customer = service_.CreateCustomer(*req, org);
    if (!customer) return ServiceFailed(c, op, customer.error(), "Failed to create customer from service");
    Log(c).Infof("CustomerHandler::CreateCustomer -> Successfully created customer = {}",
                 customer->Describe());
    Ok(c, op, customer->ToJson());
}

void CustomerHandler::ListCustomers(http::Context& c) {
    constexpr std::string_view op = "ListCustomers";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    contract::ListCustomersRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.sort_by = c.Query("sort_by");
    req.sort_order = c.Query("sort_order");
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto v = util::ParseBool(c.Query("is_default"))) req.is_default = *v;
    if (!Checked(c, op, validator_.ValidateListCustomersRequest(&req))) return;
    auto page = service_.ListCustomers(req, org);
    if (!page) return ServiceFailed(c, op, page.error(), "Failed to list customers from service");
    Ok(c, op, page->ToJson());
}

void CustomerHandler::GetCustomer(http::Context& c) {
    constexpr std::string_view op = "GetCustomer";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    auto id = PathID(c, op);
    if (!id) return;
    auto customer = service_.GetCustomer(*id, org);
    if (!customer) return ServiceFailed(c, op, customer.error(), "Failed to get customer from service");
    Ok(c, op, customer->ToJson());
}

void CustomerHandler::UpdateCustomer(http::Context& c) {
    constexpr std::string_view op = "UpdateCustomer";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    auto id = PathID(c, op);
    if (!id) return;
    auto req = Body<contract::UpdateCustomerRequest>(c, op);
    if (!req || !Checked(c, op, validator_.ValidateUpdateCustomerRequest(&*req))) return;
    auto customer = service_.UpdateCustomer(*id, org, *req);
    if (!customer) return ServiceFailed(c, op, customer.error(), "Failed to update customer from service");
    Ok(c, op, customer->ToJson());
}

void CustomerHandler::DeleteCustomer(http::Context& c) {
    constexpr std::string_view op = "DeleteCustomer";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    auto id = PathID(c, op);
    if (!id) return;
    if (auto ok = service_.DeleteCustomer(*id, org); !ok)
        return ServiceFailed(c, op, ok.error(), "Failed to delete customer from service");
    OrderedJson data = OrderedJson::object();
    data["message"] = "Customer deleted successfully";
    Ok(c, op, std::move(data));
}

void CustomerHandler::SetDefaultCustomer(http::Context& c) {
    constexpr std::string_view op = "SetDefaultCustomer";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    auto req = Body<contract::SetDefaultCustomerRequest>(c, op);
    if (!req || !Checked(c, op, validator_.ValidateSetDefaultCustomerRequest(&*req))) return;
    auto customer = service_.SetDefaultCustomer(*req, org);
    if (!customer)
        return ServiceFailed(c, op, customer.error(), "Failed to set default customer from service");
    Ok(c, op, customer->ToJson());
}

void CustomerHandler::GetDefaultCustomer(http::Context& c) {
    constexpr std::string_view op = "GetDefaultCustomer";
    auto org = http::FromRequestContext(c.values).OrganizationID;
    auto customer = service_.GetDefaultCustomer(org);
    if (!customer)
        return ServiceFailed(c, op, customer.error(), "Failed to get default customer from service");
    Ok(c, op, customer->ToJson());
}

}  // namespace pos::handler
