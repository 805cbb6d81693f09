#pragma once
// The order slice's service: request checks and wording over the order processor. One class
// serves every order operation; each family of operations lives in a source file of its own.
#include "contract/order_contract.hpp"
#include "contract/order_event_contract.hpp"
#include "contract/order_payment_contract.hpp"
#include "contract/order_void_contract.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the order service needs from the processor. Everything works within the caller's
// organization: another organization's order, outlet, product, variant or customer is missing.
class OrderProcessor {
public:
    virtual ~OrderProcessor() = default;
    virtual Result<contract::OrderResponse> CreateOrder(const Ctx& ctx,
                                                        const contract::CreateOrderRequest& req) = 0;
    virtual Result<contract::AddToOrderResponse> AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                            const contract::AddToOrderRequest& req) = 0;
    virtual Result<contract::ListOrdersResponse> ListOrders(const Ctx& ctx,
                                                            const contract::ListOrdersRequest& req) = 0;
    virtual Result<contract::OrderResponse> GetOrderByID(const Ctx& ctx, const Uuid& order_id) = 0;
    virtual Result<contract::OrderResponse> UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                                        const contract::UpdateOrderRequest& req) = 0;
    virtual Result<contract::SetOrderCustomerResponse> SetOrderCustomer(
        const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) = 0;
    // The payment with its allocations; the one that settles the order completes it and takes
    // its units out of stock.
    virtual Result<contract::PaymentResponse> CreatePayment(const Ctx& ctx,
                                                            const contract::CreatePaymentRequest& req) = 0;
    // Refunded by the caller.
    virtual Status RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                                 const std::string& reason) = 0;
    // Voided by the caller.
    virtual Status VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) = 0;
    // Refunded by the caller.
    virtual Status RefundOrder(const Ctx& ctx, const Uuid& order_id,
                               const contract::RefundOrderRequest& req) = 0;
    // The order's history, oldest first.
    virtual Result<std::vector<contract::OrderEventResponse>> ListOrderEvents(const Ctx& ctx,
                                                                              const Uuid& order_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Answers are results: the handler turns a failure into the envelope with its own code.
class OrderService {
public:
    virtual ~OrderService() = default;
    virtual Result<contract::OrderResponse> CreateOrder(const Ctx& ctx,
                                                        const contract::CreateOrderRequest& req) = 0;
    virtual Result<contract::AddToOrderResponse> AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                            const contract::AddToOrderRequest& req) = 0;
    virtual Result<contract::ListOrdersResponse> ListOrders(const Ctx& ctx,
                                                            const contract::ListOrdersRequest& req) = 0;
    virtual Result<contract::OrderResponse> GetOrderByID(const Ctx& ctx, const Uuid& order_id) = 0;
    virtual Result<contract::OrderResponse> UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                                        const contract::UpdateOrderRequest& req) = 0;
    virtual Result<contract::SetOrderCustomerResponse> SetOrderCustomer(
        const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) = 0;
    // The payment with its allocations; the one that settles the order completes it and takes
    // its units out of stock.
    virtual Result<contract::PaymentResponse> CreatePayment(const Ctx& ctx,
                                                            const contract::CreatePaymentRequest& req) = 0;
    // Refunded by the caller.
    virtual Status RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                                 const std::string& reason) = 0;
    // Voided by the caller.
    virtual Status VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) = 0;
    // Refunded by the caller.
    virtual Status RefundOrder(const Ctx& ctx, const Uuid& order_id,
                               const contract::RefundOrderRequest& req) = 0;
    // The order's history, oldest first.
    virtual Result<std::vector<contract::OrderEventResponse>> ListOrderEvents(const Ctx& ctx,
                                                                              const Uuid& order_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class OrderServiceImpl final : public handler::OrderService {
public:
    explicit OrderServiceImpl(OrderProcessor& orders) : orders_(orders) {}
    // order_service.cpp: opening orders and adding lines
    Result<contract::OrderResponse> CreateOrder(const Ctx& ctx,
                                                const contract::CreateOrderRequest& req) override;
    Result<contract::AddToOrderResponse> AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                    const contract::AddToOrderRequest& req) override;
    // order_upkeep_service.cpp: reading, listing, updating, naming the customer
    Result<contract::ListOrdersResponse> ListOrders(const Ctx& ctx,
                                                    const contract::ListOrdersRequest& req) override;
    Result<contract::OrderResponse> GetOrderByID(const Ctx& ctx, const Uuid& order_id) override;
    Result<contract::OrderResponse> UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                                const contract::UpdateOrderRequest& req) override;
    Result<contract::SetOrderCustomerResponse> SetOrderCustomer(
        const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) override;
    // order_payment_service.cpp: payments and payment refunds
    Result<contract::PaymentResponse> CreatePayment(const Ctx& ctx,
                                                    const contract::CreatePaymentRequest& req) override;
    Status RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                         const std::string& reason) override;
    // order_void_service.cpp: voids and order refunds
    Status VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) override;
    Status RefundOrder(const Ctx& ctx, const Uuid& order_id,
                       const contract::RefundOrderRequest& req) override;
    // order_event_service.cpp: the history
    Result<std::vector<contract::OrderEventResponse>> ListOrderEvents(const Ctx& ctx,
                                                                      const Uuid& order_id) override;

private:
    OrderProcessor& orders_;
};

// "validation error: <message>", the wording of every check the service makes itself.
Error ValidationError(std::string message);

}  // namespace pos::service
