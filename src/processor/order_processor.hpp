#pragma once
// The order rules. One class holds every order operation: it checks the request, runs the
// operation and words its failure ("failed to create order: ..."). Each family of operations
// lives in a source file of its own and shares the loading, pricing and totalling steps below.
// Everything works within the caller's organization: another organization's order, outlet,
// product, variant, customer or payment is missing.
#include "contract/order_contract.hpp"
#include "contract/order_event_contract.hpp"
#include "contract/order_payment_contract.hpp"
#include "contract/order_void_contract.hpp"
#include "contract/page.hpp"
#include "db/pool.hpp"
#include "entities/order_money.hpp"
#include "processor/catalog_repositories.hpp"
#include "repository/customer_repository.hpp"
#include "repository/order_item_repository.hpp"
#include "repository/order_repository.hpp"
#include "repository/payment_repository.hpp"
#include "util/ctx.hpp"

namespace pos::processor {

using OrderPage = contract::Page<contract::OrderResponse, "orders">;

// The order family's wording of failures.
namespace order_error {
// "<what>: <cause>"; a row that is not there (or another organization's) makes it kind NotFound
// with `code`.
Error Missing(std::string_view what, const Error& cause, std::string_view code);
// "validation error: <message>": a check the request failed.
Error CheckFailed(std::string message);
// The operation's result, its failure worded "<context>: <cause>".
template <class T>
Result<T> Worded(std::string_view context, Result<T> r) {
    if (!r) return std::unexpected(Error::Wrap(context, r.error()));
    return r;
}
}  // namespace order_error

class OrderProcessor {
public:
    OrderProcessor(db::Pool& db, ProductVariantReader& variants, InventoryRepository& inventory,
                   repository::CustomerRepository& customers)
        : db_(db),
          orders_(db),
          items_(db),
          payments_(db),
          variants_(variants),
          inventory_(inventory),
          customers_(customers) {}

    // order_processor.cpp: opening orders and adding lines
    Result<contract::OrderResponse> CreateOrder(const Ctx& ctx, const contract::CreateOrderRequest& req);
    Result<contract::AddToOrderResponse> AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                    const contract::AddToOrderRequest& req);
    // order_upkeep_processor.cpp: reading, listing, updating, naming the customer
    Result<OrderPage> ListOrders(const Ctx& ctx, const contract::ListOrdersRequest& req);
    Result<contract::OrderResponse> GetOrderByID(const Ctx& ctx, const Uuid& order_id);
    Result<contract::OrderResponse> UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                                const contract::UpdateOrderRequest& req);
    Result<contract::SetOrderCustomerResponse> SetOrderCustomer(const Ctx& ctx, const Uuid& order_id,
                                                                const contract::SetOrderCustomerRequest& req);
    // order_payment_processor.cpp: payments and payment refunds. The payment that settles the
    // order completes it and takes its units out of stock.
    Result<contract::PaymentResponse> CreatePayment(const Ctx& ctx,
                                                    const contract::CreatePaymentRequest& req);
    // Refunded by the caller.
    Status RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount, const std::string& reason);
    // order_void_processor.cpp: voids and order refunds, by the caller
    Status VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req);
    Status RefundOrder(const Ctx& ctx, const Uuid& order_id, const contract::RefundOrderRequest& req);
    // order_event_processor.cpp: the history, oldest first
    Result<std::vector<contract::OrderEventResponse>> ListOrderEvents(const Ctx& ctx, const Uuid& order_id);

private:
    // The operations themselves, once the request passed its checks; their failures are worded
    // by the public functions above.
    Result<entities::Order> Create(const Ctx& ctx, const contract::CreateOrderRequest& req);
    Result<contract::AddToOrderResponse> Add(const Ctx& ctx, const Uuid& order_id,
                                             const contract::AddToOrderRequest& req);
    Result<OrderPage> List(const Ctx& ctx, const contract::ListOrdersRequest& req);
    Result<entities::Order> Update(const Ctx& ctx, const Uuid& order_id,
                                   const contract::UpdateOrderRequest& req);
    Result<contract::SetOrderCustomerResponse> SetCustomer(const Ctx& ctx, const Uuid& order_id,
                                                           const contract::SetOrderCustomerRequest& req);
    Result<contract::PaymentResponse> Pay(const Ctx& ctx, const contract::CreatePaymentRequest& req);
    Status RefundOfPayment(const Ctx& ctx, const Uuid& payment_id, double amount, const std::string& reason);
    Status Void(const Ctx& ctx, const contract::VoidOrderRequest& req);
    Status Refund(const Ctx& ctx, const Uuid& order_id, const contract::RefundOrderRequest& req);
    Result<std::vector<contract::OrderEventResponse>> Events(const Ctx& ctx, const Uuid& order_id);

    // New lines priced from the catalog, with what they add to the order.
    struct PricedLines {
        std::vector<entities::OrderItem> items;
        money::Cents subtotal = 0;
        money::Cents cost = 0;
    };

    // The caller's order, or "order not found: ..." (also for another organization's). With
    // `lock`, the row stays locked until the surrounding transaction ends.
    Result<entities::Order> LoadOrder(const Ctx& ctx, const Uuid& order_id, bool lock = false);
    // The same wording for an order read some other way.
    static Result<entities::Order> OrderFound(Result<entities::Order> order);
    // A line of `order`, or "order item not found: ..." (also for a line of another
    // organization's order) or "order item does not belong to this order".
    Result<entities::OrderItem> LoadLineOf(const Ctx& ctx, const entities::Order& order, const Uuid& item_id);
    // The caller's outlet, or "outlet not found: ...".
    Result<entities::Outlet> LoadOutlet(const Ctx& ctx, const Uuid& outlet_id);
    // Each line at the product's price plus the variant's modifier, costed at the variant's cost
    // when it has one, else the product's; lines carry the product and variant names. The first
    // lines' products may come already read (`read`, in the lines' order).
    Result<PricedLines> PriceLines(const Ctx& ctx, const std::vector<contract::CreateOrderItemRequest>& lines,
                                   std::vector<Result<entities::Product>> read = {});
    // Sets subtotal and cost, taxes the subtotal at the outlet's rate and takes the stored
    // discount off the total.
    static void SetTotals(entities::Order& order, money::Cents subtotal, money::Cents cost, double tax_rate);
    // Copies each key of `extra` into the order's metadata.
    static void MergeMetadata(entities::Order& order, const Json& extra);

    // What is paid on the order (order_payment_processor.cpp): the payments taken on it,
    // completed or since refunded, less every refund made of either kind (its refund_amount, to
    // which each refund adds). Read under the order row's lock, so no payment or refund changes
    // it meanwhile. The sum of refunds never passes what was taken, so this is never negative.
    Result<money::Cents> PaidOn(const entities::Order& order);
    // The same from the sum of its payments taken, read under that lock with other statements.
    static Result<money::Cents> PaidOn(const entities::Order& order, const Result<double>& taken);
    // Takes the settled order's units out of its outlet's stock with the COMMIT, after the
    // caller's history entry; what the stock cannot cover is recorded.
    Status TakeStock(const Ctx& ctx, const entities::Order& order,
                     const std::vector<entities::OrderItem>& lines);
    // Marks `order` (not yet saved) fully paid and completed, as the settling payment does.
    static void MarkSettled(entities::Order& order);
    // The refusal of a refund beyond what is paid, naming what is left.
    static Error LeftToRefund(money::Cents paid);

    // History entries (order_event_processor.cpp). Every change of an order writes one in its
    // own transaction, so the history holds exactly the changes that were committed.
    // An entry of `type` for the order, by the caller.
    static entities::OrderEvent Event(const Ctx& ctx, const entities::Order& order, std::string_view type,
                                      Json payload);
    // Appends it with the transaction's COMMIT; a failure fails the commit as "failed to record
    // order history: ...".
    Status Record(entities::OrderEvent event);
    // A line's identity and figures; the order's four amounts.
    static Json LineFigures(const entities::OrderItem& line);
    static Json Totals(const entities::Order& order);

    db::Pool& db_;
    repository::OrderRepository orders_;
    repository::OrderItemRepository items_;
    repository::PaymentRepository payments_;
    ProductVariantReader& variants_;
    InventoryRepository& inventory_;
    repository::CustomerRepository& customers_;
};

}  // namespace pos::processor
