/*
 * Declares customer operations as a pair of interfaces, one for the handlers to call and one for
 * the processor to implement, with a thin class joining them. Results and errors keep their types
 * all the way up, so the handler sees just what the processor returned. Since the service adds no
 * checks, rules about customers have to be kept by the processor.
 */
#pragma once
#include <memory>

#include "contract/customer_contract.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the customer service needs from the processor; every operation but the walk-in
// customer's set-up is confined to the caller's organization.
class CustomerProcessor {
public:
    virtual ~CustomerProcessor() = default;
    // Receives the request as the service got it, so an implementation must not assume that its
    // fields have been validated.
    virtual Result<contract::CustomerResponse> CreateCustomer(const Ctx& ctx,
                                                              const contract::CreateCustomerRequest& req) = 0;
    virtual Result<contract::CustomerResponse> GetCustomer(const Ctx& ctx, const Uuid& customer_id) = 0;
    virtual Result<contract::PaginatedCustomerResponse> ListCustomers(
        const Ctx& ctx, const contract::ListCustomersRequest& req) = 0;
    virtual Result<contract::CustomerResponse> UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                                              const contract::UpdateCustomerRequest& req) = 0;
    // Returns only success or an error; the deleted customer is not handed back.
    virtual Status DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) = 0;
    // Takes the bare id, while the service's operation of the same name takes a request holding
    // it.
    virtual Result<contract::CustomerResponse> SetDefaultCustomer(const Ctx& ctx,
                                                                  const Uuid& customer_id) = 0;
    // Has no organization argument, so an implementation can learn the organization only from ctx.
    virtual Result<contract::CustomerResponse> GetDefaultCustomer(const Ctx& ctx) = 0;
    // The organization's default customer, made (once) when it has none.
    virtual Result<contract::CustomerResponse> EnsureDefaultCustomer(const Ctx& ctx,
                                                                     const Uuid& organization_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// What handlers depend on. It is a separate type from CustomerProcessor, though most signatures
// match, so each side can be replaced by its own test double.
class CustomerService {
public:
    virtual ~CustomerService() = default;
    virtual Result<contract::CustomerResponse> CreateCustomer(const Ctx& ctx,
                                                              const contract::CreateCustomerRequest& req) = 0;
    virtual Result<contract::CustomerResponse> GetCustomer(const Ctx& ctx, const Uuid& customer_id) = 0;
    virtual Result<contract::PaginatedCustomerResponse> ListCustomers(
        const Ctx& ctx, const contract::ListCustomersRequest& req) = 0;
    virtual Result<contract::CustomerResponse> UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                                              const contract::UpdateCustomerRequest& req) = 0;
    virtual Status DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) = 0;
    // Takes the whole request, so the handler can pass on what it decoded; the implementation
    // picks out the id.
    virtual Result<contract::CustomerResponse> SetDefaultCustomer(
        const Ctx& ctx, const contract::SetDefaultCustomerRequest& req) = 0;
    virtual Result<contract::CustomerResponse> GetDefaultCustomer(const Ctx& ctx) = 0;
    // Needs the organization as an argument, unlike GetDefaultCustomer, so it can be called for an
    // organization that ctx does not name.
    virtual Result<contract::CustomerResponse> EnsureDefaultCustomer(const Ctx& ctx,
                                                                     const Uuid& organization_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Passes requests and the processor's answers and errors through unchanged.
class CustomerServiceImpl final : public handler::CustomerService {
public:
    // Marked explicit so that a processor is not turned silently into a temporary service.
    explicit CustomerServiceImpl(CustomerProcessor& customers) : customers_(customers) {}
    Result<contract::CustomerResponse> CreateCustomer(const Ctx& ctx,
                                                      const contract::CreateCustomerRequest& req) override;
    Result<contract::CustomerResponse> GetCustomer(const Ctx& ctx, const Uuid& customer_id) override;
    Result<contract::PaginatedCustomerResponse> ListCustomers(
        const Ctx& ctx, const contract::ListCustomersRequest& req) override;
    Result<contract::CustomerResponse> UpdateCustomer(const Ctx& ctx, const Uuid& customer_id,
                                                      const contract::UpdateCustomerRequest& req) override;
    Status DeleteCustomer(const Ctx& ctx, const Uuid& customer_id) override;
    Result<contract::CustomerResponse> SetDefaultCustomer(
        const Ctx& ctx, const contract::SetDefaultCustomerRequest& req) override;
    Result<contract::CustomerResponse> GetDefaultCustomer(const Ctx& ctx) override;
    Result<contract::CustomerResponse> EnsureDefaultCustomer(const Ctx& ctx,
                                                             const Uuid& organization_id) override;

private:
    // A reference, so it is bound once at construction and cannot be changed later. The processor
    // is not owned and must outlive the service.
    CustomerProcessor& customers_;
};

// Returns the concrete type; the pointer also converts to one for handler::CustomerService, whose
// virtual destructor makes deleting through it well defined.
std::unique_ptr<CustomerServiceImpl> NewCustomerService(CustomerProcessor& customers);

}  // namespace pos::service
