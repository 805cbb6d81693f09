/*
 * Serves the customer endpoints. Each handler binds and checks what input it has, calls the
 * service and gives the result to Reply's Outcome with the failure text, code and entity to use if
 * it failed. Binding, path id and validation failures are answered before the service is called,
 * and the handler then returns without touching the service.
 */
#include "handler/customer_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "CustomerHandler";
// Service failures answer 900 under this entity. Validator codes are not in the status table,
// so those answer 500.
constexpr std::string_view kService = "customer_service";

// On nullopt the error has already been answered, so callers simply return.
std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid customer ID"); }

// The record with its field names, for the creation log line.
std::string Describe(const entities::Customer& c) {
    // Absent optional fields print as "<nil>", which keeps them distinct from fields that are
    // present but empty.
    auto opt = [](const std::optional<std::string>& v) { return v ? *v : std::string("<nil>"); };
    // Doubled braces are fmt's escape for a literal brace, so the line comes out as {ID:...
    // UpdatedAt:...}. The arguments must stay in the order of the labels.
    return fmt::format(
        "{{ID:{} OrganizationID:{} Name:{} Email:{} Phone:{} Address:{} IsDefault:{} IsActive:{} Metadata:{} "
        "CreatedAt:{} UpdatedAt:{}}}",
        c.id.String(), c.organization_id.String(), c.name, opt(c.email), opt(c.phone), opt(c.address),
        c.is_default, c.is_active, json::Dump(c.metadata), json::FormatTime(c.created_at),
        json::FormatTime(c.updated_at));
}

}  // namespace

std::unique_ptr<CustomerHandler> NewCustomerHandler(CustomerService& service, CustomerValidator& validator) {
    return std::make_unique<CustomerHandler>(service, validator);
}

void CustomerHandler::CreateCustomer(http::Context& c) {
    Reply r(c, kHandler, "CreateCustomer");
    auto req = r.Bind<contract::CreateCustomerRequest>();
    if (!req) return;
    if (auto bad = validator_.ValidateCreateCustomerRequest(&*req)) return r.Invalid(*bad);
    auto customer = service_.CreateCustomer(r.ctx(), *req);
    // Outcome is given only a failure text, so success is logged here, and only when there is a
    // record to describe.
    if (customer) r.LogInfo("Successfully created customer = " + Describe(*customer));
    r.Outcome(customer, "Failed to create customer from service", constants::kCodeInternal, kService);
}

void CustomerHandler::ListCustomers(http::Context& c) {
    Reply r(c, kHandler, "ListCustomers");
    contract::ListCustomersRequest req;
    // Page and limit values that do not parse leave the request's defaults in place.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    req.sort_by = c.Query("sort_by");
    req.sort_order = c.Query("sort_order");
    // The two flags are assigned only when their text parses; otherwise they keep the request's
    // initial value, so a parsed "false" is not treated like a missing flag.
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto v = util::ParseBool(c.Query("is_default"))) req.is_default = *v;
    // Runs after all parameters are bound, so defaults and supplied values are checked together.
    if (auto bad = validator_.ValidateListCustomersRequest(&req)) return r.Invalid(*bad);
    r.Outcome(service_.ListCustomers(r.ctx(), req), "Failed to list customers from service",
              constants::kCodeInternal, kService);
}

void CustomerHandler::GetCustomer(http::Context& c) {
    Reply r(c, kHandler, "GetCustomer");
    auto id = PathID(r);
    if (!id) return;
    r.Outcome(service_.GetCustomer(r.ctx(), *id), "Failed to get customer from service",
              constants::kCodeInternal, kService);
}

void CustomerHandler::UpdateCustomer(http::Context& c) {
    Reply r(c, kHandler, "UpdateCustomer");
    // A bad id is answered before the body is read.
    auto id = PathID(r);
    if (!id) return;
    auto req = r.Bind<contract::UpdateCustomerRequest>();
    if (!req) return;
    if (auto bad = validator_.ValidateUpdateCustomerRequest(&*req)) return r.Invalid(*bad);
    r.Outcome(service_.UpdateCustomer(r.ctx(), *id, *req), "Failed to update customer from service",
              constants::kCodeInternal, kService);
}

void CustomerHandler::DeleteCustomer(http::Context& c) {
    Reply r(c, kHandler, "DeleteCustomer");
    auto id = PathID(r);
    if (!id) return;
    // The success body is built up front and handed to Outcome beside the service result; the
    // other handlers let Outcome send the result's own value.
    OrderedJson data = OrderedJson::object();
    data["message"] = "Customer deleted successfully";
    r.Outcome(service_.DeleteCustomer(r.ctx(), *id), data, "Failed to delete customer from service",
              constants::kCodeInternal, kService);
}

void CustomerHandler::SetDefaultCustomer(http::Context& c) {
    Reply r(c, kHandler, "SetDefaultCustomer");
    // The customer is named in the body here, not in the path, so there is no PathID step.
    auto req = r.Bind<contract::SetDefaultCustomerRequest>();
    if (!req) return;
    if (auto bad = validator_.ValidateSetDefaultCustomerRequest(&*req)) return r.Invalid(*bad);
    r.Outcome(service_.SetDefaultCustomer(r.ctx(), *req), "Failed to set default customer from service",
              constants::kCodeInternal, kService);
}

void CustomerHandler::GetDefaultCustomer(http::Context& c) {
    Reply r(c, kHandler, "GetDefaultCustomer");
    r.Outcome(service_.GetDefaultCustomer(r.ctx()), "Failed to get default customer from service",
              constants::kCodeInternal, kService);
}

}  // namespace pos::handler
