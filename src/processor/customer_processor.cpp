#include "processor/customer_processor.hpp"

#include "mappers/customer_mapper.hpp"

namespace pos::processor {
namespace {

constexpr const char* kEmailTaken = "email already exists for this organization";

}  // namespace

std::unique_ptr<CustomerProcessor> NewCustomerProcessor(CustomerRepository& customers) {
    return std::make_unique<CustomerProcessor>(customers);
}

Result<models::CustomerResponse> CustomerProcessor::CreateCustomer(const models::CreateCustomerRequest& req,
                                                                   const Uuid& organization_id) {
    if (req.email) {
        // A failed lookup (not found included) lets the insert and its unique index decide.
        if (auto existing = customers_.GetByEmail(*req.email, organization_id)) return Fail(kEmailTaken);
    }
    auto customer = mappers::ToCustomerEntity(req, organization_id);
    if (auto ok = customers_.Create(customer); !ok)
        return Fail(Error::Wrap("failed to create customer", ok.error()));
    return mappers::ToCustomerResponse(customer);
}

Result<models::CustomerResponse> CustomerProcessor::GetCustomer(const Uuid& customer_id,
                                                                const Uuid& organization_id) {
    auto customer = customers_.GetByIDAndOrganization(customer_id, organization_id);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    return mappers::ToCustomerResponse(*customer);
}

Result<models::PaginatedResponse<models::CustomerResponse>> CustomerProcessor::ListCustomers(
    const models::ListCustomersQuery& query, const Uuid& organization_id) {
    int64_t page = query.page < 1 ? 1 : query.page;
    int64_t limit = query.limit < 1 ? 10 : (query.limit > 100 ? 100 : query.limit);
    auto rows = customers_.List(organization_id, db::Offset(page, limit), limit, query.search, query.is_active,
                                query.is_default, query.sort_by, query.sort_order);
    if (!rows) return Fail(Error::Wrap("failed to list customers", rows.error()));
    models::PaginatedResponse<models::CustomerResponse> out;
    out.data = mappers::ToCustomerResponses(rows->rows);
    out.pagination = {page, limit, rows->total, (rows->total + limit - 1) / limit};
    return out;
}

Result<models::CustomerResponse> CustomerProcessor::UpdateCustomer(const Uuid& customer_id,
                                                                   const Uuid& organization_id,
                                                                   const models::UpdateCustomerRequest& req) {
    auto customer = customers_.GetByIDAndOrganization(customer_id, organization_id);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    if (req.email && customer->email != req.email) {
        auto existing = customers_.GetByEmail(*req.email, organization_id);
        if (existing && existing->id != customer->id) return Fail(kEmailTaken);
    }
    mappers::UpdateCustomerEntity(*customer, req);
    if (auto ok = customers_.Update(*customer); !ok)
        return Fail(Error::Wrap("failed to update customer", ok.error()));
    return mappers::ToCustomerResponse(*customer);
}

Status CustomerProcessor::DeleteCustomer(const Uuid& customer_id, const Uuid& organization_id) {
    auto customer = customers_.GetByIDAndOrganization(customer_id, organization_id);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    if (customer->is_default) return Fail("cannot delete default customer");
    if (auto ok = customers_.Delete(customer_id); !ok) {
        // The delete spares a default row: it may have become the default since it was read.
        if (errors::IsRecordNotFound(ok.error()))
            if (auto now = customers_.GetByIDAndOrganization(customer_id, organization_id);
                now && now->is_default)
                return Fail("cannot delete default customer");
        return Fail(Error::Wrap("failed to delete customer", ok.error()));
    }
    return {};
}

Result<models::CustomerResponse> CustomerProcessor::SetDefaultCustomer(const Uuid& customer_id,
                                                                       const Uuid& organization_id) {
    auto customer = customers_.GetByIDAndOrganization(customer_id, organization_id);
    if (!customer) return Fail(Error::Wrap("customer not found", customer.error()));
    if (auto ok = customers_.SetAsDefault(customer_id, organization_id); !ok)
        return Fail(Error::Wrap("failed to set default customer", ok.error()));
    auto updated = customers_.GetByID(customer_id);
    if (!updated) return Fail(Error::Wrap("failed to get updated customer", updated.error()));
    return mappers::ToCustomerResponse(*updated);
}

Result<models::CustomerResponse> CustomerProcessor::GetDefaultCustomer(const Uuid& organization_id) {
    auto customer = customers_.GetDefaultCustomer(organization_id);
    if (!customer) return Fail(Error::Wrap("default customer not found", customer.error()));
    return mappers::ToCustomerResponse(*customer);
}

Result<models::CustomerResponse> CustomerProcessor::EnsureDefaultCustomer(const Uuid& organization_id) {
    if (auto existing = customers_.GetDefaultCustomer(organization_id))
        return mappers::ToCustomerResponse(*existing);
    auto created = customers_.CreateDefaultCustomer(organization_id);
    if (!created) {
        // Another call made a default first: that one is the default now.
        if (auto existing = customers_.GetDefaultCustomer(organization_id))
            return mappers::ToCustomerResponse(*existing);
        return Fail(Error::Wrap("failed to create default customer", created.error()));
    }
    return mappers::ToCustomerResponse(*created);
}

}  // namespace pos::processor
