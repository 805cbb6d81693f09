#include <algorithm>
#include <map>

#include "processor/order_processor.hpp"
#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::processor {

using entities::OrderItem;
using entities::Payment;
namespace paid = entities::payment_status;

Result<contract::PaymentResponse> OrderProcessorImpl::CreatePayment(
    const Ctx& ctx, const contract::CreatePaymentRequest& req) {
    Payment payment;
    // One transaction, the order row locked from the balance check to the last stock change:
    // concurrent payments of one order take turns, so together they never pass its total, and a
    // failure part-way leaves no payment, no status change and no stock change.
    auto done = db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, req.order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail("cannot process payment for voided order");
        if (order->payment_status == paid::kCompleted) return Fail("order is already fully paid");
        auto method = repository::Scoped<entities::PaymentMethod>(db_, ctx).Get(req.payment_method_id);
        if (!method) return Fail(Error::Wrap("payment method not found", method.error()));
        // Net of refunds: refunding part of a payment frees only that part of the balance.
        auto paid_so_far = PaidOn(*order);
        if (!paid_so_far) return Fail(Error::Wrap("failed to get total paid", paid_so_far.error()));

        const money::Cents total = money::ToCents(order->total_amount);
        const money::Cents before = *paid_so_far;
        const money::Cents amount = money::ToCents(req.amount);
        if (money::Add(total, -before) < amount) return Fail("payment amount exceeds remaining balance");
        const bool settles = total <= money::Add(before, amount);

        // The lines: to check what the payment is allocated to, and to take the settled units.
        std::vector<OrderItem> lines;
        if (settles || !req.payment_order_items.empty()) {
            auto read = items_.GetByOrderID(order->id);
            if (!read)
                return Fail(Error::Wrap(settles ? "failed to get order items for inventory adjustment"
                                                : "failed to get order items",
                                        read.error()));
            lines = std::move(*read);
        }

        payment.order_id = order->id;
        payment.payment_method_id = method->id;
        payment.payment_method = std::make_shared<entities::PaymentMethod>(std::move(*method));
        payment.amount = money::ToAmount(amount);
        payment.status = entities::payment_transaction_status::kCompleted;
        payment.transaction_id = req.transaction_id;
        if (req.split_number > 0) payment.split_number = req.split_number;
        if (req.split_total > 0) payment.split_total = req.split_total;
        payment.split_description = req.split_description;
        if (req.metadata && !req.metadata->is_null()) payment.metadata = *req.metadata;
        for (const auto& a : req.payment_order_items) {
            // Only this order's lines: a line of another order (or organization) is refused as the
            // voids and refunds refuse it.
            if (std::ranges::none_of(lines, [&](const OrderItem& l) { return l.id == a.order_item_id; })) {
                auto line = LoadLineOf(ctx, *order, a.order_item_id);
                if (!line) return std::unexpected(line.error());
            }
            entities::PaymentOrderItem item;
            item.order_item_id = a.order_item_id;
            item.amount = money::ToAmount(money::ToCents(a.amount));
            payment.payment_order_items.push_back(std::move(item));
        }
        if (auto ok = payments_.Create(payment); !ok)
            return Fail(Error::Wrap("failed to create payment", ok.error()));

        // What the history keeps of it: the order as this payment leaves it.
        const money::Cents paid_now = money::Add(before, amount);
        Json allocations = Json::array();
        for (const auto& a : payment.payment_order_items)
            allocations.push_back({{"order_item_id", a.order_item_id.String()}, {"amount", a.amount}});
        auto taken = Event(
            ctx, *order, entities::order_event_type::kPaymentCreated,
            {{"payment_id", payment.id.String()},
             {"amount", payment.amount},
             {"payment_method_id", payment.payment_method_id.String()},
             {"payment_method_name", payment.payment_method->name},
             {"transaction_id", payment.transaction_id ? Json(*payment.transaction_id) : Json(nullptr)},
             {"split_number", payment.split_number},
             {"split_total", payment.split_total},
             {"split_description",
              payment.split_description ? Json(*payment.split_description) : Json(nullptr)},
             {"allocations", std::move(allocations)},
             {"paid_amount", money::ToAmount(paid_now)},
             {"remaining_amount", money::ToAmount(money::Add(total, -paid_now))},
             {"order_status", settles ? std::string(entities::order_status::kCompleted) : order->status},
             {"payment_status", std::string(settles ? paid::kCompleted : paid::kPartialRefunded)}});

        if (!settles) {
            if (auto ok = orders_.UpdatePaymentStatus(order->id, std::string(paid::kPartialRefunded)); !ok)
                return Fail(Error::Wrap("failed to update order payment status", ok.error()));
            return Record(std::move(taken));
        }
        // Settled: paid in full and completed, in one statement.
        if (auto ok = orders_.UpdateStatuses(order->id, std::string(entities::order_status::kCompleted),
                                             std::string(paid::kCompleted));
            !ok)
            return Fail(Error::Wrap("failed to update order payment status", ok.error()));
        if (auto ok = Record(std::move(taken)); !ok) return ok;
        return TakeStock(ctx, *order, lines);
    });
    if (!done) return std::unexpected(done.error());
    // Answered as written, which is what a read would give: the amounts are whole cents, the
    // times whole microseconds, and the allocations those just stored with it.
    return payment;
}

Result<money::Cents> OrderProcessorImpl::PaidOn(const entities::Order& order) {
    auto taken = payments_.GetTakenByOrderID(order.id);
    if (!taken) return std::unexpected(taken.error());
    return money::Add(money::ToCents(*taken), -money::ToCents(order.refund_amount));
}

void OrderProcessorImpl::MarkSettled(entities::Order& order) {
    order.status = entities::order_status::kCompleted;
    order.payment_status = paid::kCompleted;
}

Status OrderProcessorImpl::TakeStock(const Ctx& ctx, const entities::Order& order,
                                     const std::vector<OrderItem>& lines) {
    // The units sold: voided units were cancelled and never left the shop. Taken per product
    // in product-id order, so settlements of orders sharing products lock their stock rows in
    // the same order and cannot deadlock.
    std::map<Uuid, int64_t> sold;
    for (const auto& line : lines)
        if (int64_t units = line.quantity - line.refund_quantity; units > 0) sold[line.product_id] += units;
    const StockChangeOrigin origin{
        order.id, order.organization_id,
        ctx.caller.UserID.IsNil() ? std::nullopt : std::optional<Uuid>(ctx.caller.UserID)};
    // They go with the COMMIT: every sale takes these rows, so each holds them for one round trip.
    for (const auto& [product, units] : sold) {
        auto ok = inventory_.AdjustQuantityAtCommit(
            product, order.outlet_id, -units, origin, [product](const Error& e) {
                return Error::Wrapf(e, "failed to adjust inventory for product {}: {}", product.String(),
                                    e.Message());
            });
        if (!ok) return ok;
    }
    return {};
}

std::string OrderProcessorImpl::LeftToRefund(money::Cents paid) {
    return fmt::format("refund amount cannot exceed the amount paid: {} left to refund", money::Text(paid));
}

Status OrderProcessorImpl::RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                                         const std::string& reason) {
    return db_.Transaction([&]() -> Status {
        // The payment locked first, so of two refunds of it the second finds it refunded; then
        // its order, whose refund total grows. Nothing locks a payment after its order.
        auto payment = payments_.GetByIDForUpdate(payment_id);
        if (!payment) return Fail(Error::Wrap("payment not found", payment.error()));
        auto order = orders_.GetByIDForUpdate(payment->order_id);
        if (!order) return Fail(Error::Wrap("failed to get order", order.error()));
        if (order->organization_id != ctx.caller.OrganizationID)
            return Fail(Error::Wrap("payment not found", errors::RecordNotFound()));
        if (!payment->CanBeRefunded()) return Fail("payment is not completed, cannot refund");
        const money::Cents refund = money::ToCents(amount);
        if (refund > money::ToCents(payment->amount))
            return Fail("refund amount cannot exceed payment amount");
        // Order refunds count too: together the refunds never pass what was paid.
        auto paid = PaidOn(*order);
        if (!paid) return Fail(Error::Wrap("failed to get total paid", paid.error()));
        if (refund > *paid) return Fail(LeftToRefund(*paid));
        if (auto ok =
                payments_.RefundPayment(payment->id, money::ToAmount(refund), reason, ctx.caller.UserID);
            !ok)
            return Fail(Error::Wrap("failed to refund payment", ok.error()));
        order->refund_amount = money::ToAmount(money::Add(money::ToCents(order->refund_amount), refund));
        auto refunded = Event(ctx, *order, entities::order_event_type::kPaymentRefunded,
                              {{"payment_id", payment->id.String()},
                               {"refund_amount", money::ToAmount(refund)},
                               {"reason", reason},
                               {"payment_amount", payment->amount},
                               {"order_refund_amount", order->refund_amount}});
        if (auto ok = orders_.UpdateRecording(*order, refunded); !ok)
            return Fail(Error::Wrap("failed to update order refund amount", ok.error()));
        return {};
    });
}

}  // namespace pos::processor
