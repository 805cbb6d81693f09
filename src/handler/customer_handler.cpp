/*
 * Serves the customer routes, including reading and choosing the default customer. Mount builds
 * the repository, the processor over it and the handler, then declares the routes behind two
 * guards. A handler makes an Answer from its Op constant, gathers and checks its input, calls the
 * processor and gives the Answer the result. Bad input ends the handler before the processor runs,
 * so the processor gets only parsed ids and requests the validator has passed.
 */
#include "handler/customer_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "CustomerHandler";
// The operations' own failures answer 900 under this entity. Validator codes are not in the
// status table, so those answer 500.
constexpr std::string_view kEntity = "customer_service";
constexpr std::string_view kCode = constants::kCodeInternal;

// No success log line: creation logs the record itself.
constexpr Op kCreate{kHandler, "CreateCustomer", Family::Envelope,
                     kCode,    kEntity,          "Failed to create customer from service",
                     {}};
constexpr Op kList{
    kHandler, "ListCustomers", Family::Envelope, kCode, kEntity, "Failed to list customers from service", {}};
constexpr Op kGet{
    kHandler, "GetCustomer", Family::Envelope, kCode, kEntity, "Failed to get customer from service", {}};
constexpr Op kUpdate{kHandler, "UpdateCustomer", Family::Envelope,
                     kCode,    kEntity,          "Failed to update customer from service",
                     {}};
constexpr Op kDelete{kHandler, "DeleteCustomer", Family::Envelope,
                     kCode,    kEntity,          "Failed to delete customer from service",
                     {}};
constexpr Op kSetDefault{kHandler,
                         "SetDefaultCustomer",
                         Family::Envelope,
                         kCode,
                         kEntity,
                         "Failed to set default customer from service",
                         {}};
constexpr Op kGetDefault{kHandler,
                         "GetDefaultCustomer",
                         Family::Envelope,
                         kCode,
                         kEntity,
                         "Failed to get default customer from service",
                         {}};

// Returns nullopt for an id that does not parse; the routes with "/:id" then return without
// touching the processor.
std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid customer ID"); }

// The record with its field names, for the creation log line.
std::string Describe(const entities::Customer& c) {
    // An absent optional prints as "<nil>", which keeps it apart from a present but empty string.
    auto opt = [](const std::optional<std::string>& v) { return v ? *v : std::string("<nil>"); };
    // Doubled braces are fmt's escape for a literal one, so the text starts "{ID:" and ends with
    // the update time and "}". Placeholders are filled by position: a field added to the format
    // needs its argument at the same place in the list.
    return fmt::format(
        "{{ID:{} OrganizationID:{} Name:{} Email:{} Phone:{} Address:{} IsDefault:{} IsActive:{} Metadata:{} "
        "CreatedAt:{} UpdatedAt:{}}}",
        c.id.String(), c.organization_id.String(), c.name, opt(c.email), opt(c.phone), opt(c.address),
        c.is_default, c.is_active, json::Dump(c.metadata), json::FormatTime(c.created_at),
        json::FormatTime(c.updated_at));
}

}  // namespace

void CustomerHandler::Mount(app::Wire& w) {
    auto& repo = w.Own<repository::CustomerRepository>(w.db);
    auto& customers = w.Own<processor::CustomerProcessor>(w.db, repo);
    auto* h = &w.Own<CustomerHandler>(customers);
    // The handler pointer is captured by value because h itself is gone once Mount returns, while
    // the handler stays with the Wire.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Both groups cover /customers; the guard decides who passes. Creating, changing, deleting
        // and choosing the default need admin_or_manager, while reading needs till.
        auto managed = r.authed.Group("/customers", {r.admin_or_manager});
        auto till = r.authed.Group("/customers", {r.till});
        managed.POST("", Op(h, &CustomerHandler::CreateCustomer));
        till.GET("", Op(h, &CustomerHandler::ListCustomers));
        // GET /customers/default also fits the "/:id" pattern, so the fixed path is declared
        // first. Taken as an id, "default" is no UUID and would be answered with "Invalid customer
        // ID".
        till.GET("/default", Op(h, &CustomerHandler::GetDefaultCustomer));
        managed.POST("/set-default", Op(h, &CustomerHandler::SetDefaultCustomer));
        till.GET("/:id", Op(h, &CustomerHandler::GetCustomer));
        managed.PUT("/:id", Op(h, &CustomerHandler::UpdateCustomer));
        managed.DELETE("/:id", Op(h, &CustomerHandler::DeleteCustomer));
    });
}

void CustomerHandler::CreateCustomer(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateCustomerRequest>();
    // The validator takes a pointer; &*req points into the optional, which lives until the handler
    // returns and is known to hold a value here.
    if (!req || !a.Check(validator_.ValidateCreateCustomerRequest(&*req))) return;
    auto customer = customers_.CreateCustomer(a.ctx(), *req);
    // Describe reads the record, so it runs only when creation gave one. This line stands in for
    // the success text that kCreate leaves empty.
    if (customer) a.LogInfo("Successfully created customer = " + Describe(*customer));
    a(customer);
}

void CustomerHandler::ListCustomers(http::Context& c) {
    Answer a(c, kList);
    contract::ListCustomersRequest req;
    ReadPage(c, req);
    req.search = c.Query("search");
    req.sort_by = c.Query("sort_by");
    req.sort_order = c.Query("sort_order");
    // Only text that ParseBool can read is copied, so a missing or unreadable flag leaves the
    // request's default in place. With is_active=false the filter is set to false, because the
    // test is on whether parsing worked and not on the parsed value.
    if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    if (auto v = util::ParseBool(c.Query("is_default"))) req.is_default = *v;
    if (!a.Check(validator_.ValidateListCustomersRequest(&req))) return;
    a(customers_.ListCustomers(a.ctx(), req));
}

void CustomerHandler::GetCustomer(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(customers_.GetCustomer(a.ctx(), *id));
}

void CustomerHandler::UpdateCustomer(http::Context& c) {
    Answer a(c, kUpdate);
    // The path id is checked first, so a malformed one is answered before the body is parsed.
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateCustomerRequest>();
    if (!req || !a.Check(validator_.ValidateUpdateCustomerRequest(&*req))) return;
    a(customers_.UpdateCustomer(a.ctx(), *id, *req));
}

void CustomerHandler::DeleteCustomer(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    OrderedJson data = OrderedJson::object();
    data["message"] = "Customer deleted successfully";
    // The result decides between success and failure; the message prepared above is passed along
    // as the data.
    a(customers_.DeleteCustomer(a.ctx(), *id), data);
}

void CustomerHandler::SetDefaultCustomer(http::Context& c) {
    Answer a(c, kSetDefault);
    auto req = a.Bind<contract::SetDefaultCustomerRequest>();
    if (!req || !a.Check(validator_.ValidateSetDefaultCustomerRequest(&*req))) return;
    // The customer to promote is named in the body rather than the path, so the validator does the
    // checking that PathID does elsewhere.
    a(customers_.SetDefaultCustomer(a.ctx(), req->customer_id));
}

void CustomerHandler::GetDefaultCustomer(http::Context& c) {
    Answer a(c, kGetDefault);
    // There is no input to check; the processor gets only the request's context.
    a(customers_.GetDefaultCustomer(a.ctx()));
}

}  // namespace pos::handler
