#include <algorithm>

#include "processor/order_processor.hpp"
#include "repository/order_tables.hpp"

namespace pos::processor {

using entities::OrderItem;

namespace {

std::optional<std::string> CheckRefundOrder(const contract::RefundOrderRequest& req) {
    if (!req.refund_amount && req.order_items.empty())
        return "must specify either refund amount or order items to refund";
    if (req.refund_amount && !req.order_items.empty())
        return "cannot specify both refund amount and order items";
    if (req.refund_amount && money::ToCents(*req.refund_amount) <= 0)
        return "refund amount must be greater than zero";
    for (size_t i = 0; i < req.order_items.size(); ++i) {
        const auto& line = req.order_items[i];
        if (line.order_item_id.IsNil()) return fmt::format("order item ID is required for item {}", i + 1);
        if (line.refund_quantity < 0)
            return fmt::format("refund quantity cannot be negative for item {}", i + 1);
        if (line.refund_amount && *line.refund_amount < 0)
            return fmt::format("refund amount cannot be negative for item {}", i + 1);
    }
    return std::nullopt;
}

Error ExceedsTotal() {
    return errors::Refused("refund amount cannot exceed order total", "refund_exceeds_total");
}

}  // namespace

Status OrderProcessor::VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) {
    if (req.order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    if (ctx.caller.UserID.IsNil()) return Fail(errors::Unauthenticated("invalid user ID"));
    return order_error::Worded("failed to void order", Void(ctx, req));
}

Status OrderProcessor::RefundOrder(const Ctx& ctx, const Uuid& order_id,
                                   const contract::RefundOrderRequest& req) {
    if (order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    if (ctx.caller.UserID.IsNil()) return Fail(errors::Unauthenticated("invalid user ID"));
    if (auto bad = CheckRefundOrder(req)) return Fail(order_error::CheckFailed(std::move(*bad)));
    return order_error::Worded("failed to refund order", Refund(ctx, order_id, req));
}

Status OrderProcessor::Void(const Ctx& ctx, const contract::VoidOrderRequest& req) {
    const Uuid& user = ctx.caller.UserID;
    const std::string cancelled(entities::order_status::kCancelled);
    // One transaction with the order row locked throughout, so concurrent voids of one line
    // take turns and each sees the units the other left.
    return db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, req.order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail(errors::Refused("order is already voided", "order_voided"));
        if (order->payment_status == entities::payment_status::kCompleted)
            return Fail(errors::Refused("cannot void fully paid order", "order_already_paid"));
        // What is paid stays covered: a whole void waits for the payments to be refunded, and a
        // void of units may not take the total below what is paid.
        auto paid = PaidOn(*order);
        if (!paid) return Fail(Error::Wrap("failed to get total paid", paid.error()));
        if (req.type == contract::kVoidAll) {
            if (*paid > 0)
                return Fail(
                    errors::Refused(fmt::format("cannot void order with money paid on it: refund {} first",
                                                money::Text(*paid)),
                                    "order_has_payments"));
            if (auto ok = orders_.VoidOrderWithStatus(order->id, cancelled, req.reason, user); !ok)
                return Fail(Error::Wrap("failed to void order", ok.error()));
            return Record(Event(ctx, *order, entities::order_event_type::kOrderVoided,
                                {{"type", req.type},
                                 {"reason", req.reason},
                                 {"order_voided", true},
                                 {"status", cancelled},
                                 {"totals", Totals(*order)}}));
        }
        if (req.type != contract::kVoidItem)
            return Fail(
                errors::Invalid("invalid void type: must be 'ALL' or 'ITEM'", "invalid_void_type", "type"));
        if (req.items.empty())
            return Fail(errors::Invalid("items list is required when voiding specific items",
                                        "void_items_required", "items"));

        money::Cents amount = 0, cost = 0;
        Json voided = Json::array();
        for (const auto& entry : req.items) {
            // Read afresh, so units an earlier entry of this request voided count as gone.
            auto line = LoadLineOf(ctx, *order, entry.order_item_id);
            if (!line) return std::unexpected(line.error());
            if (entry.quantity > line->quantity - line->refund_quantity)
                return Fail(
                    errors::Refused(fmt::format("void quantity cannot exceed original quantity for item {}",
                                                line->id.String()),
                                    "void_exceeds_quantity"));
            if (auto ok = items_.VoidOrderItem(line->id, entry.quantity, req.reason, user); !ok)
                return Fail(Error::Wrapf(ok.error(), "failed to void order item {}: {}", line->id.String(),
                                         ok.error().Message()));
            const money::Cents line_amount = money::Times(money::ToCents(line->unit_price), entry.quantity);
            voided.push_back({{"order_item_id", line->id.String()},
                              {"quantity", entry.quantity},
                              {"amount", money::ToAmount(line_amount)}});
            amount = money::Add(amount, line_amount);
            cost = money::Add(cost, money::Times(money::ToCents(line->unit_cost), entry.quantity));
        }

        auto outlet = LoadOutlet(ctx, order->outlet_id);
        if (!outlet) return std::unexpected(outlet.error());
        SetTotals(*order, money::Add(money::ToCents(order->subtotal), -amount),
                  money::Add(money::ToCents(order->total_cost), -cost), outlet->tax_rate);
        const money::Cents total = money::ToCents(order->total_amount);
        if (*paid > 0 && total < *paid)
            return Fail(
                errors::Refused(fmt::format("void would bring the order total below the amount paid: {} paid",
                                            money::Text(*paid)),
                                "void_below_paid"));
        // Voiding what was left unpaid settles the order, as its last payment would have.
        const bool settles = *paid > 0 && total == *paid;
        if (settles) MarkSettled(*order);
        if (auto ok = repository::Scoped<entities::Order>(db_, ctx).Save(*order); !ok)
            return Fail(Error::Wrap("failed to update order totals", ok.error()));

        auto lines = items_.GetByOrderID(order->id);
        if (!lines) return Fail(Error::Wrap("failed to get remaining order items", lines.error()));
        const bool units_left =
            std::ranges::any_of(*lines, [](const OrderItem& l) { return l.refund_quantity < l.quantity; });
        if (!units_left) {
            if (auto ok = orders_.VoidOrderWithStatus(order->id, cancelled, req.reason, user); !ok)
                return Fail(Error::Wrap("failed to void order after all items voided", ok.error()));
        }
        Json figures = {{"type", req.type},
                        {"reason", req.reason},
                        {"lines", std::move(voided)},
                        {"voided_amount", money::ToAmount(amount)},
                        {"order_voided", !units_left},
                        {"status", units_left ? order->status : cancelled},
                        {"totals", Totals(*order)}};
        if (settles) figures["payment_status"] = order->payment_status;
        if (auto ok =
                Record(Event(ctx, *order, entities::order_event_type::kOrderVoided, std::move(figures)));
            !ok)
            return ok;
        return settles ? TakeStock(ctx, *order, *lines) : Status{};
    });
}

Status OrderProcessor::Refund(const Ctx& ctx, const Uuid& order_id, const contract::RefundOrderRequest& req) {
    const Uuid& user = ctx.caller.UserID;
    const std::string reason = req.reason ? *req.reason : std::string("No reason provided");
    // One transaction with the order row locked throughout: of two refunds of one order, the
    // second finds it refunded.
    return db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_refund) return Fail(errors::Refused("order is already refunded", "order_refunded"));
        if (order->payment_status != entities::payment_status::kCompleted)
            return Fail(errors::Refused("order is not paid, cannot refund", "order_not_paid"));

        const money::Cents total = money::ToCents(order->total_amount);
        money::Cents refunded = 0;
        Json lines = Json::array();
        if (req.refund_amount) {
            refunded = money::ToCents(*req.refund_amount);
            if (refunded > total) return Fail(ExceedsTotal());
        } else {
            for (const auto& entry : req.order_items) {
                // Read afresh, so units an earlier entry of this request refunded count as gone.
                auto line = LoadLineOf(ctx, *order, entry.order_item_id);
                if (!line) return std::unexpected(line.error());
                const int64_t left = line->quantity - line->refund_quantity;
                const int64_t quantity = entry.refund_quantity > 0 ? entry.refund_quantity : left;
                // A line with nothing left has nothing to refund, whatever quantity is named.
                if (quantity > left || quantity <= 0)
                    return Fail(errors::Refused("refund quantity cannot exceed original quantity",
                                                "refund_exceeds_quantity"));
                const money::Cents line_amount =
                    entry.refund_amount ? money::ToCents(*entry.refund_amount)
                                        : money::Times(money::ToCents(line->unit_price), quantity);
                refunded = money::Add(refunded, line_amount);
                if (refunded > total) return Fail(ExceedsTotal());
                const std::string& line_reason = entry.reason ? *entry.reason : reason;
                if (auto ok = items_.RefundOrderItem(line->id, quantity, money::ToAmount(line_amount),
                                                     line_reason, user);
                    !ok)
                    return Fail(Error::Wrap("failed to refund order item", ok.error()));
                lines.push_back({{"order_item_id", line->id.String()},
                                 {"quantity", quantity},
                                 {"amount", money::ToAmount(line_amount)},
                                 {"reason", line_reason}});
            }
        }
        // With the payment refunds before it, never beyond what was paid; a payment refund
        // waits for this order's lock and then sees this refund.
        auto paid = PaidOn(*order);
        if (!paid) return Fail(Error::Wrap("failed to get total paid", paid.error()));
        if (refunded > *paid) return Fail(LeftToRefund(*paid));
        Json figures = {{"by", req.refund_amount ? "amount" : "lines"},
                        {"reason", reason},
                        {"refund_amount", money::ToAmount(refunded)},
                        {"previous_refund_amount", order->refund_amount}};
        if (!req.refund_amount) figures["lines"] = std::move(lines);
        // Added to what payment refunds recorded, so the order's refund_amount is every refund made.
        order->refund_amount = money::ToAmount(money::Add(money::ToCents(order->refund_amount), refunded));
        auto event = Event(ctx, *order, entities::order_event_type::kOrderRefunded, std::move(figures));
        if (auto ok = orders_.UpdateRecording(*order, event); !ok)
            return Fail(Error::Wrap("failed to update order refund amount", ok.error()));
        if (auto ok = orders_.RefundOrder(order->id, reason, user); !ok)
            return Fail(Error::Wrap("failed to mark order as refunded", ok.error()));
        return {};
    });
}

}  // namespace pos::processor
