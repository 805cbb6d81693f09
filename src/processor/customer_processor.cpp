/*
 * Manages an organization's customers and the one among them that is its default. Lookups by id
 * pair the customer with the caller's organization before anything is changed, because some
 * repository calls take the id alone. Updates run under a row lock in a transaction, while the
 * default customer is changed only through the repository's dedicated calls. Setting up a default
 * customer is the one operation that takes its organization as an argument instead of from the
 * caller.
 */
#include "processor/customer_processor.hpp"

namespace pos::processor {
namespace {

// Shared by create and update, so a taken address gets the same answer from both.
constexpr const char* kEmailTaken = "email already exists for this organization";

}  // namespace

// The processor keeps references to both arguments, so they must outlive it.
std::unique_ptr<CustomerProcessor> NewCustomerProcessor(db::Pool& db, CustomerRepository& customers) {
    return std::make_unique<CustomerProcessor>(db, customers);
}

Result<entities::Customer> CustomerProcessor::CreateCustomer(const Ctx& ctx,
                                                             const contract::CreateCustomerRequest& req) {
    const Uuid& organization_id = ctx.caller.OrganizationID;
    if (req.email) {
        // A failed lookup (not found included) lets the insert and its unique index decide.
        if (auto existing = customers_.GetByEmail(*req.email, organization_id)) return Fail(kEmailTaken);
    }
    // Only the fields below come from the request; the others, `is_default` among them, keep the
    // entity's initial values.
    entities::Customer customer;
    customer.organization_id = organization_id;
    customer.name = req.name;
    customer.email = req.email;
    customer.phone = req.phone;
    customer.address = req.address;
    if (auto ok = customers_.Create(customer); !ok)
        return Fail(Error::Wrap("failed to create customer", ok.error()));
    return customer;
}

Result<entities::Customer> CustomerProcessor::GetCustomer(const Ctx& ctx, const Uuid& customer_id) {
    auto customer = customers_.GetByIDAndOrganization(customer_id, ctx.caller.OrganizationID);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    return customer;
}

Result<contract::PaginatedCustomerResponse> CustomerProcessor::ListCustomers(
    const Ctx& ctx, const contract::ListCustomersRequest& req) {
    // Out-of-range paging is adjusted, not refused: page 0 becomes 1, limit 0 becomes 10 and limit
    // 250 becomes 100. The answer reports the adjusted values.
    int64_t page = req.page < 1 ? 1 : req.page;
    int64_t limit = req.limit < 1 ? 10 : (req.limit > 100 ? 100 : req.limit);
    auto rows = customers_.List(ctx.caller.OrganizationID, db::Offset(page, limit), limit, req.search,
                                req.is_active, req.is_default, req.sort_by, req.sort_order);
    if (!rows) return Fail(Error::Wrap("failed to list customers", rows.error()));
    contract::PaginatedCustomerResponse out;
    out.data = std::move(rows->rows);
    out.total_count = rows->total;
    out.page = page;
    out.limit = limit;
    // Rounds up: 41 customers at limit 20 give (41 + 19) / 20 = 3 pages, and no customers give 0.
    // The limit is at least 1 by now, so the division is defined.
    out.total_pages = (rows->total + limit - 1) / limit;
    return out;
}

Result<entities::Customer> CustomerProcessor::UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                                             const contract::UpdateCustomerRequest& req) {
    const Uuid& organization_id = ctx.caller.OrganizationID;
    entities::Customer customer;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto stored = customers_.GetByIDAndOrganizationForUpdate(customer_id, organization_id);
        if (!stored) return Fail(Error::Wrap("customer not found", stored.error()));
        // Filled inside the transaction but declared outside it, so it can be returned afterwards.
        // If a later step fails, the half-changed record is dropped with the error return.
        customer = std::move(*stored);
        // Only a changed address is looked up. As on create, a failed lookup does not stop the
        // update, and finding the customer's own row is no conflict.
        if (req.email && customer.email != req.email) {
            auto existing = customers_.GetByEmail(*req.email, organization_id);
            if (existing && existing->id != customer.id) return Fail(kEmailTaken);
        }
        // An absent field keeps its stored value, so a request cannot clear one by leaving it out.
        if (req.name) customer.name = *req.name;
        if (req.email) customer.email = *req.email;
        if (req.phone) customer.phone = *req.phone;
        if (req.address) customer.address = *req.address;
        if (req.is_active) customer.is_active = *req.is_active;
        // The repository writes the stored row back into `customer`, so the caller gets what the
        // table holds.
        if (auto ok = customers_.Update(customer); !ok)
            return Fail(Error::Wrap("failed to update customer", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return customer;
}

Status CustomerProcessor::DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) {
    const Uuid& organization_id = ctx.caller.OrganizationID;
    auto customer = customers_.GetByIDAndOrganization(customer_id, organization_id);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    if (customer->is_default) return Fail("cannot delete default customer");
    // This call takes no organization. The read above is what confines the delete to the caller's
    // customers, so it has to come first.
    if (auto ok = customers_.Delete(customer_id); !ok) {
        // The delete spares a default row: it may have become the default since it was read.
        if (errors::IsRecordNotFound(ok.error()))
            if (auto now = customers_.GetByIDAndOrganization(customer_id, organization_id);
                now && now->is_default)
                return Fail("cannot delete default customer");
        // Reached for other failures too; a row that has simply vanished gives "failed to delete
        // customer" with the not-found cause.
        return Fail(Error::Wrap("failed to delete customer", ok.error()));
    }
    return {};
}

Result<entities::Customer> CustomerProcessor::SetDefaultCustomer(const Ctx& ctx, const Uuid& customer_id) {
    const Uuid& organization_id = ctx.caller.OrganizationID;
    auto customer = customers_.GetByIDAndOrganization(customer_id, organization_id);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    if (auto ok = customers_.SetAsDefault(customer_id, organization_id); !ok)
        return Fail(Error::Wrap("failed to set default customer", ok.error()));
    // Read again because `customer` was fetched before the change and still carries the old
    // default flag. The id alone is enough here, since the first read established the
    // organization.
    auto updated = customers_.GetByID(customer_id);
    if (!updated) return Fail(Error::Wrap("failed to get updated customer", updated.error()));
    return updated;
}

// Only looks the default up; an organization without one gets an error, and none is created.
Result<entities::Customer> CustomerProcessor::GetDefaultCustomer(const Ctx& ctx) {
    auto customer = customers_.GetDefaultCustomer(ctx.caller.OrganizationID);
    if (!customer) return Fail(Error::Wrap("default customer not found", customer.error()));
    return customer;
}

// The context is ignored and the organization comes from the argument, so the caller must pass the
// right one. Repeated calls return the existing default.
Result<entities::Customer> CustomerProcessor::EnsureDefaultCustomer(const Ctx&, const Uuid& organization_id) {
    if (auto existing = customers_.GetDefaultCustomer(organization_id)) return existing;
    auto created = customers_.CreateDefaultCustomer(organization_id);
    if (!created) {
        // Another call made a default first: that one is the default now.
        if (auto existing = customers_.GetDefaultCustomer(organization_id)) return existing;
        // Reports why the creation failed, not why the second lookup found nothing.
        return Fail(Error::Wrap("failed to create default customer", created.error()));
    }
    return created;
}

}  // namespace pos::processor
