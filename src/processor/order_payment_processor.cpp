#include <algorithm>
#include <map>

#include "processor/order_processor.hpp"
#include "repository/order_tables.hpp"
#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::processor {

using entities::OrderItem;
using entities::Payment;
namespace paid = entities::payment_status;
using order_error::Missing;

namespace {

std::optional<std::string> CheckCreatePayment(const contract::CreatePaymentRequest& req) {
    if (req.order_id.IsNil()) return "order ID is required";
    if (req.payment_method_id.IsNil()) return "payment method ID is required";
    if (money::ToCents(req.amount) <= 0) return "payment amount must be greater than zero";
    // Amounts count to the cent, as they are stored: a figure that rounds to nothing is none.
    if (req.payment_order_items.empty()) return std::nullopt;
    money::Cents allocated = 0;
    for (size_t i = 0; i < req.payment_order_items.size(); ++i) {
        const auto& a = req.payment_order_items[i];
        if (a.order_item_id.IsNil())
            return fmt::format("order item ID is required for payment item {}", i + 1);
        if (money::ToCents(a.amount) <= 0)
            return fmt::format("payment item amount must be greater than zero for item {}", i + 1);
        allocated = money::Add(allocated, money::ToCents(a.amount));
    }
    // In cents: 0.10 + 0.20 is 0.30, which binary floating point does not make it.
    if (allocated != money::ToCents(req.amount))
        return "sum of payment item amounts must equal total payment amount";
    return std::nullopt;
}

}  // namespace

Result<contract::PaymentResponse> OrderProcessor::CreatePayment(const Ctx& ctx,
                                                                const contract::CreatePaymentRequest& req) {
    if (auto bad = CheckCreatePayment(req)) return Fail(order_error::CheckFailed(std::move(*bad)));
    return order_error::Worded("failed to create payment", Pay(ctx, req));
}

Status OrderProcessor::RefundPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                                     const std::string& reason) {
    if (payment_id.IsNil()) return Fail(errors::Invalid("invalid payment ID", "invalid_payment_id"));
    if (money::ToCents(amount) <= 0)
        return Fail(errors::Invalid("refund amount must be greater than zero", "invalid_refund_amount"));
    if (ctx.caller.UserID.IsNil()) return Fail(errors::Unauthenticated("invalid user ID"));
    return order_error::Worded("failed to refund payment", RefundOfPayment(ctx, payment_id, amount, reason));
}

Result<contract::PaymentResponse> OrderProcessor::Pay(const Ctx& ctx,
                                                      const contract::CreatePaymentRequest& req) {
    Payment payment;
    // One transaction, the order row locked from the balance check to the last stock change:
    // concurrent payments of one order take turns, so together they never pass its total, and a
    // failure part-way leaves no payment, no status change and no stock change.
    auto done = db_.Transaction([&]() -> Status {
        // One round trip: the order's row is locked first, and the statements behind it run once
        // it is, so the sum sees every payment committed before. Each answer is looked at in the
        // order the checks were always made; the lines only when they are needed.
        auto found = db_.ExecAll(
            {repository::Scoped<entities::Order>(db_, ctx).GetForUpdateStatement(req.order_id),
             repository::Scoped<entities::PaymentMethod>(db_, ctx).GetStatement(req.payment_method_id),
             repository::PaymentRepository::TakenByOrderIDStatement(req.order_id),
             repository::OrderItemRepository::ByOrderIDStatement(req.order_id)});
        auto order = OrderFound(db::FirstFrom<entities::Order>(found[0]));
        if (!order) return std::unexpected(order.error());
        if (order->is_void)
            return Fail(errors::Refused("cannot process payment for voided order", "order_voided"));
        if (order->payment_status == paid::kCompleted)
            return Fail(errors::Refused("order is already fully paid", "order_already_paid"));
        auto method = db::FirstFrom<entities::PaymentMethod>(found[1]);
        if (!method)
            return Fail(Missing("payment method not found", method.error(), "payment_method_not_found"));
        // Net of refunds: refunding part of a payment frees only that part of the balance.
        auto paid_so_far = PaidOn(*order, repository::PaymentRepository::TakenFrom(found[2]));
        if (!paid_so_far) return Fail(Error::Wrap("failed to get total paid", paid_so_far.error()));

        const money::Cents total = money::ToCents(order->total_amount);
        const money::Cents before = *paid_so_far;
        const money::Cents amount = money::ToCents(req.amount);
        if (money::Add(total, -before) < amount)
            return Fail(errors::Refused("payment amount exceeds remaining balance", "overpayment"));
        const bool settles = total <= money::Add(before, amount);

        // The lines: to check what the payment is allocated to, and to take the settled units.
        std::vector<OrderItem> lines;
        if (settles || !req.payment_order_items.empty()) {
            auto read = repository::OrderItemRepository::LinesFrom(found[3]);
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
        // The payment and the order's new statuses in one round trip, each failure worded as when
        // they were sent one by one (a failed statement fails those after it in the transaction).
        auto writes = repository::PaymentRepository::CreateStatements(payment);
        const size_t payment_writes = writes.size();
        writes.push_back(settles ? repository::OrderRepository::UpdateStatusesStatement(
                                       order->id, std::string(entities::order_status::kCompleted),
                                       std::string(paid::kCompleted))
                                 : repository::OrderRepository::UpdatePaymentStatusStatement(
                                       order->id, std::string(paid::kPartialRefunded)));
        auto wrote = db_.ExecAll(writes);
        for (size_t i = 0; i < payment_writes; ++i)
            if (!wrote[i]) return Fail(Error::Wrap("failed to create payment", wrote[i].error()));
        if (!wrote.back())
            return Fail(Error::Wrap("failed to update order payment status", wrote.back().error()));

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

        if (!settles) return Record(std::move(taken));
        if (auto ok = Record(std::move(taken)); !ok) return ok;
        return TakeStock(ctx, *order, lines);
    });
    if (!done) return std::unexpected(done.error());
    // Answered as written, which is what a read would give: the amounts are whole cents, the
    // times whole microseconds, and the allocations those just stored with it.
    return payment;
}

Result<money::Cents> OrderProcessor::PaidOn(const entities::Order& order) {
    return PaidOn(order, payments_.GetTakenByOrderID(order.id));
}

Result<money::Cents> OrderProcessor::PaidOn(const entities::Order& order, const Result<double>& taken) {
    if (!taken) return std::unexpected(taken.error());
    return money::Add(money::ToCents(*taken), -money::ToCents(order.refund_amount));
}

void OrderProcessor::MarkSettled(entities::Order& order) {
    order.status = entities::order_status::kCompleted;
    order.payment_status = paid::kCompleted;
}

Status OrderProcessor::TakeStock(const Ctx& ctx, const entities::Order& order,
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

Error OrderProcessor::LeftToRefund(money::Cents paid) {
    return errors::Refused(
        fmt::format("refund amount cannot exceed the amount paid: {} left to refund", money::Text(paid)),
        "refund_exceeds_paid");
}

Status OrderProcessor::RefundOfPayment(const Ctx& ctx, const Uuid& payment_id, double amount,
                                       const std::string& reason) {
    return db_.Transaction([&]() -> Status {
        // The payment locked first, so of two refunds of it the second finds it refunded; then
        // its order, whose refund total grows. Nothing locks a payment after its order.
        auto payment = payments_.GetByIDForUpdate(payment_id);
        if (!payment) return Fail(Missing("payment not found", payment.error(), "payment_not_found"));
        // The payment's order always exists: not finding it among the caller's means the payment
        // is another organization's.
        auto order = repository::Scoped<entities::Order>(db_, ctx).GetForUpdate(payment->order_id);
        if (!order)
            return Fail(errors::IsRecordNotFound(order.error())
                            ? Missing("payment not found", order.error(), "payment_not_found")
                            : Error::Wrap("failed to get order", order.error()));
        if (!payment->CanBeRefunded())
            return Fail(errors::Refused("payment is not completed, cannot refund", "payment_not_completed"));
        const money::Cents refund = money::ToCents(amount);
        if (refund > money::ToCents(payment->amount))
            return Fail(
                errors::Refused("refund amount cannot exceed payment amount", "refund_exceeds_payment"));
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
