#pragma once
// The order rules. One class holds every order operation and the repositories they use; each
// family of operations lives in a source file of its own and shares the loading, pricing and
// totalling steps below.
#include "db/pool.hpp"
#include "entities/order_money.hpp"
#include "processor/catalog_repositories.hpp"
#include "processor/customer_repository.hpp"
#include "processor/order_event_repository.hpp"
#include "processor/order_repository.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/order_service.hpp"

namespace pos::processor {

class OrderProcessorImpl final : public service::OrderProcessor {
public:
    OrderProcessorImpl(db::Pool& db, OrderRepository& orders, OrderItemRepository& items,
                       PaymentRepository& payments, ProductRepository& products,
                       ProductVariantReader& variants, InventoryRepository& inventory,
                       OutletRepository& outlets, CustomerRepository& customers, OrderEventRepository& events)
        : db_(db),
          orders_(orders),
          items_(items),
          payments_(payments),
          products_(products),
          variants_(variants),
          inventory_(inventory),
          outlets_(outlets),
          customers_(customers),
          events_(events) {}

    // order_processor.cpp: opening orders and adding lines
    Result<entities::Order> CreateOrder(const Ctx& ctx, const contract::CreateOrderRequest& req) override;
    Result<contract::AddToOrderResponse> AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                    const contract::AddToOrderRequest& req) override;
    // order_upkeep_processor.cpp: reading, listing, updating, naming the customer
    Result<contract::ListOrdersResponse> ListOrders(const Ctx& ctx,
                                                    const contract::ListOrdersRequest& req) override;
    Result<entities::Order> GetOrderByID(const Ctx& ctx, const Uuid& order_id) override;
    Result<entities::Order> UpdateOrder(const Ctx& ctx, const Uuid& order_id,
                                        const contract::UpdateOrderRequest& req) override;
    Result<contract::SetOrderCustomerResponse> SetOrderCustomer(
        const Ctx& ctx, const Uuid& order_id, const contract::SetOrderCustomerRequest& req) override;
    // order_payment_processor.cpp: payments and payment refunds
    Result<contract::PaymentResponse> CreatePayment(const Ctx& ctx,
                                                    const contract::CreatePaymentRequest& req) override;
    Status RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                         const std::string& reason) override;
    // order_void_processor.cpp: voids and order refunds
    Status VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) override;
    Status RefundOrder(const Ctx& ctx, const Uuid& order_id,
                       const contract::RefundOrderRequest& req) override;
    // order_event_processor.cpp: the history
    Result<std::vector<contract::OrderEventResponse>> ListOrderEvents(const Ctx& ctx,
                                                                      const Uuid& order_id) override;

private:
    // New lines priced from the catalog, with what they add to the order.
    struct PricedLines {
        std::vector<entities::OrderItem> items;
        money::Cents subtotal = 0;
        money::Cents cost = 0;
    };

    // The caller's order, or "order not found: ..." (also for another organization's). With
    // `lock`, the row stays locked until the surrounding transaction ends.
    Result<entities::Order> LoadOrder(const Ctx& ctx, const Uuid& order_id, bool lock = false);
    // The same, with lines and payments.
    Result<entities::Order> LoadOrderWithRelations(const Ctx& ctx, const Uuid& order_id);
    // A line of `order`, or "order item not found: ..." (also for a line of another
    // organization's order) or "order item does not belong to this order".
    Result<entities::OrderItem> LoadLineOf(const Ctx& ctx, const entities::Order& order, const Uuid& item_id);
    // The caller's outlet, or "outlet not found: ...".
    Result<entities::Outlet> LoadOutlet(const Ctx& ctx, const Uuid& outlet_id);
    // Each line at the product's price plus the variant's modifier, costed at the variant's cost
    // when it has one, else the product's; lines carry the product and variant names. The first
    // line's product may come already read.
    Result<PricedLines> PriceLines(const Ctx& ctx, const std::vector<contract::CreateOrderItemRequest>& lines,
                                   std::optional<Result<entities::Product>> first_product = std::nullopt);
    // The outlet checked as LoadOutlet does.
    static Result<entities::Outlet> CheckOutlet(const Ctx& ctx, Result<entities::Outlet> outlet);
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
    // Takes the settled order's units out of its outlet's stock with the COMMIT, after the
    // caller's history entry; what the stock cannot cover is recorded.
    Status TakeStock(const Ctx& ctx, const entities::Order& order,
                     const std::vector<entities::OrderItem>& lines);
    // Marks `order` (not yet saved) fully paid and completed, as the settling payment does.
    static void MarkSettled(entities::Order& order);
    // The refusal of a refund beyond what is paid, naming what is left.
    static std::string LeftToRefund(money::Cents paid);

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
    OrderRepository& orders_;
    OrderItemRepository& items_;
    PaymentRepository& payments_;
    ProductRepository& products_;
    ProductVariantReader& variants_;
    InventoryRepository& inventory_;
    OutletRepository& outlets_;
    CustomerRepository& customers_;
    OrderEventRepository& events_;
};

}  // namespace pos::processor
