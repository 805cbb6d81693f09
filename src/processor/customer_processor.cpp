#include "processor/customer_processor.hpp"

#include "repository/scoped.hpp"

namespace pos::processor {

using db::P;
using entities::Customer;
using Customers = repository::Scoped<Customer>;

namespace {

Error EmailTaken() {
    return errors::Conflict("email already exists for this organization", "customer_email_taken")
        .WithField("email");
}
Error CannotDeleteDefault() {
    return errors::Refused("cannot delete default customer", "default_customer_not_deletable");
}

// A missing row (another organization's included) is the customer not found; any other failure
// keeps its own kind.
Error Missing(std::string_view context, std::string_view code, const Error& cause) {
    Error e = Error::Wrap(context, cause);
    return errors::IsRecordNotFound(cause) ? e.As(ErrorKind::NotFound, code) : e;
}
Error NotFound(const Error& cause) { return Missing("customer not found", "customer_not_found", cause); }

// ORDER BY text comes only from this table, whatever the client sent.
std::string OrderBy(const std::string& sort_by, const std::string& sort_order) {
    static constexpr std::string_view kSortable[] = {"name", "email", "created_at", "updated_at"};
    std::string_view column;
    for (auto c : kSortable)
        if (sort_by == c) column = c;
    // id breaks ties so that pages neither repeat nor skip rows with equal keys.
    if (column.empty()) return "customers.created_at DESC, customers.id DESC";
    std::string_view direction = sort_order == "desc" ? "DESC" : "ASC";
    return fmt::format("customers.{} {}, customers.id {}", column, direction, direction);
}

}  // namespace

Result<Customer> CustomerProcessor::CreateCustomer(const Ctx& ctx,
                                                   const contract::CreateCustomerRequest& req) {
    Customers customers(db_, ctx);
    if (req.email) {
        // A failed lookup (not found included) lets the insert and its unique index decide.
        if (auto existing = customers.First(customers.Where().Eq("email", P(*req.email))))
            return Fail(EmailTaken());
    }
    Customer customer;
    customer.name = req.name;
    customer.email = req.email;
    customer.phone = req.phone;
    customer.address = req.address;
    if (auto ok = customers.Insert(customer); !ok)
        return Fail(Error::Wrap("failed to create customer", ok.error()));
    return customer;
}

Result<Customer> CustomerProcessor::GetCustomer(const Ctx& ctx, const Uuid& customer_id) {
    auto customer = Customers(db_, ctx).Get(customer_id);
    if (!customer) return Fail(NotFound(customer.error()));
    return customer;
}

Result<contract::PaginatedCustomerResponse> CustomerProcessor::ListCustomers(
    const Ctx& ctx, const contract::ListCustomersRequest& req) {
    int64_t page = req.page < 1 ? 1 : req.page;
    int64_t limit = req.limit < 1 ? 10 : (req.limit > 100 ? 100 : req.limit);
    Customers customers(db_, ctx);
    auto w = customers.Where();
    if (!req.search.empty()) {
        std::string pattern = db::Contains(req.search);
        w.Cond("name ILIKE ? OR email ILIKE ? OR phone ILIKE ?", {P(pattern), P(pattern), P(pattern)});
    }
    if (req.is_active) w.Eq("is_active", P(*req.is_active));
    if (req.is_default) w.Eq("is_default", P(*req.is_default));
    auto rows = customers.Page(w, limit, db::Offset(page, limit), OrderBy(req.sort_by, req.sort_order));
    if (!rows) return Fail(Error::Wrap("failed to list customers", rows.error()));
    return contract::PaginatedCustomerResponse{std::move(rows->rows), rows->total, page, limit};
}

Result<Customer> CustomerProcessor::UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                                   const contract::UpdateCustomerRequest& req) {
    Customers customers(db_, ctx);
    Customer customer;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto stored = customers.GetForUpdate(customer_id);
        if (!stored) return Fail(NotFound(stored.error()));
        customer = std::move(*stored);
        if (req.email && customer.email != req.email) {
            auto existing = customers.First(customers.Where().Eq("email", P(*req.email)));
            if (existing && existing->id != customer.id) return Fail(EmailTaken());
        }
        if (req.name) customer.name = *req.name;
        if (req.email) customer.email = *req.email;
        if (req.phone) customer.phone = *req.phone;
        if (req.address) customer.address = *req.address;
        if (req.is_active) customer.is_active = *req.is_active;
        if (auto ok = customers_.Update(customer); !ok)
            return Fail(Error::Wrap("failed to update customer", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return customer;
}

Status CustomerProcessor::DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) {
    Customers customers(db_, ctx);
    auto customer = customers.Get(customer_id);
    if (!customer) return Fail(NotFound(customer.error()));
    if (customer->is_default) return Fail(CannotDeleteDefault());
    if (auto ok = customers_.Delete(customer_id, customers.OrganizationID()); !ok) {
        // The delete spares a default row: it may have become the default since it was read.
        if (errors::IsRecordNotFound(ok.error()))
            if (auto now = customers.Get(customer_id); now && now->is_default)
                return Fail(CannotDeleteDefault());
        return Fail(Error::Wrap("failed to delete customer", ok.error()));
    }
    return {};
}

Result<Customer> CustomerProcessor::SetDefaultCustomer(const Ctx& ctx, const Uuid& customer_id) {
    Customers customers(db_, ctx);
    auto customer = customers.Get(customer_id);
    if (!customer) return Fail(NotFound(customer.error()));
    if (auto ok = customers_.SetAsDefault(customer_id, customers.OrganizationID()); !ok)
        return Fail(Error::Wrap("failed to set default customer", ok.error()));
    auto updated = customers.Get(customer_id);
    if (!updated) return Fail(Error::Wrap("failed to get updated customer", updated.error()));
    return updated;
}

Result<Customer> CustomerProcessor::GetDefaultCustomer(const Ctx& ctx) {
    Customers customers(db_, ctx);
    auto customer = customers.First(customers.Where().Eq("is_default", P(true)));
    if (!customer)
        return Fail(Missing("default customer not found", "default_customer_not_found", customer.error()));
    return customer;
}

Result<Customer> CustomerProcessor::EnsureDefaultCustomer(const Ctx&, const Uuid& organization_id) {
    // The organization is named by the caller (its set-up), not taken from a request.
    Customers customers(db_, organization_id);
    auto find = [&] { return customers.First(customers.Where().Eq("is_default", P(true))); };
    if (auto existing = find()) return existing;
    auto created = customers_.CreateDefaultCustomer(organization_id);
    if (!created) {
        // Another call made a default first: that one is the default now.
        if (auto existing = find()) return existing;
        return Fail(Error::Wrap("failed to create default customer", created.error()));
    }
    return created;
}

}  // namespace pos::processor
