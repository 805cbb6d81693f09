#pragma once
// HTTP side of the order slice: orders, their lines, payments, voids, refunds and history. Every
// failure is one envelope error whose entity is the operation (the Operation family).
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/order_processor.hpp"
#include "validator/order_validator.hpp"

namespace pos::handler {

class OrderHandler {
public:
    explicit OrderHandler(processor::OrderProcessor& orders) : orders_(orders) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    // opening orders and adding lines
    void CreateOrder(http::Context& c);
    void AddToOrder(http::Context& c);
    // reading, listing, updating, naming the customer
    void ListOrders(http::Context& c);
    void GetOrderByID(http::Context& c);
    void UpdateOrder(http::Context& c);
    void SetOrderCustomer(http::Context& c);
    // payments and payment refunds
    void CreatePayment(http::Context& c);
    void RefundPayment(http::Context& c);
    // voids and order refunds
    void VoidOrder(http::Context& c);
    void RefundOrder(http::Context& c);
    // the history
    void ListOrderEvents(http::Context& c);

private:
    processor::OrderProcessor& orders_;
    validator::OrderValidator validator_;
};

}  // namespace pos::handler
