/*
 * Takes orders back, in whole or in part: a void applies until the order is fully paid, a refund
 * only afterwards. Each operation is one transaction under the order row's lock, and a failure at
 * any step undoes the line changes made before it. Amounts are summed in cents over the request's
 * entries and then applied to the order once, with a history entry. A void of units recomputes the
 * totals and may finish the order, either cancelling it when no units are left or settling it when
 * the new total equals what is paid.
 */
#include <algorithm>

#include "processor/order_processor.hpp"

namespace pos::processor {

using entities::OrderItem;

Status OrderProcessorImpl::VoidOrder(const Ctx& ctx, const contract::VoidOrderRequest& req) {
    const Uuid& user = ctx.caller.UserID;
    const std::string cancelled(entities::order_status::kCancelled);
    // One transaction with the order row locked throughout, so concurrent voids of one line
    // take turns and each sees the units the other left.
    return db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, req.order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail("order is already voided");
        if (order->payment_status == entities::payment_status::kCompleted)
            return Fail("cannot void fully paid order");
        // What is paid stays covered: a whole void waits for the payments to be refunded, and a
        // void of units may not take the total below what is paid.
        auto paid = PaidOn(*order);
        if (!paid) return Fail(Error::Wrap("failed to get total paid", paid.error()));
        // A whole void goes through no lines and recomputes no totals, so the history entry
        // carries the order's amounts as they were loaded.
        if (req.type == contract::kVoidAll) {
            if (*paid > 0)
                return Fail(fmt::format("cannot void order with money paid on it: refund {} first",
                                        money::Text(*paid)));
            if (auto ok = orders_.VoidOrderWithStatus(order->id, cancelled, req.reason, user); !ok)
                return Fail(Error::Wrap("failed to void order", ok.error()));
            return Record(Event(ctx, *order, entities::order_event_type::kOrderVoided,
                                {{"type", req.type},
                                 {"reason", req.reason},
                                 {"order_voided", true},
                                 {"status", cancelled},
                                 {"totals", Totals(*order)}}));
        }
        if (req.type != contract::kVoidItem) return Fail("invalid void type: must be 'ALL' or 'ITEM'");
        if (req.items.empty()) return Fail("items list is required when voiding specific items");

        // Gathered over all entries and taken off the order after the loop, so the totals are
        // recomputed and saved once.
        money::Cents amount = 0, cost = 0;
        Json voided = Json::array();
        for (const auto& entry : req.items) {
            // Read afresh, so units an earlier entry of this request voided count as gone.
            auto line = LoadLineOf(ctx, *order, entry.order_item_id);
            if (!line) return std::unexpected(line.error());
            // Voided and refunded units share refund_quantity. A line of 5 with 2 gone has 3 left;
            // two entries of 2 for it fail at the second, which finds 1 left, and the first is
            // rolled back with it.
            if (entry.quantity > line->quantity - line->refund_quantity)
                return Fail(fmt::format("void quantity cannot exceed original quantity for item {}",
                                        line->id.String()));
            if (auto ok = items_.VoidOrderItem(line->id, entry.quantity, req.reason, user); !ok)
                return Fail(Error::Wrapf(ok.error(), "failed to void order item {}: {}", line->id.String(),
                                         ok.error().Message()));
            // Valued at the price stored on the line, not the catalog's present one: 2 units at
            // 12.50 take 25.00 off the subtotal.
            const money::Cents line_amount = money::Times(money::ToCents(line->unit_price), entry.quantity);
            voided.push_back({{"order_item_id", line->id.String()},
                              {"quantity", entry.quantity},
                              {"amount", money::ToAmount(line_amount)}});
            amount = money::Add(amount, line_amount);
            cost = money::Add(cost, money::Times(money::ToCents(line->unit_cost), entry.quantity));
        }

        auto outlet = LoadOutlet(ctx, order->outlet_id);
        if (!outlet) return std::unexpected(outlet.error());
        // The whole remaining subtotal is taxed anew at the outlet's rate as just read. A subtotal
        // of 100.00 less 25.00 voided is 75.00; with 10% tax and a stored discount of 5.00 the
        // total becomes 77.50.
        SetTotals(*order, money::Add(money::ToCents(order->subtotal), -amount),
                  money::Add(money::ToCents(order->total_cost), -cost), outlet->tax_rate);
        const money::Cents total = money::ToCents(order->total_amount);
        // Compared after SetTotals, so tax and discount are included. For a new total of 77.50,
        // 80.00 paid refuses the void, 77.50 paid settles the order and 50.00 paid leaves it open.
        if (*paid > 0 && total < *paid)
            return Fail(fmt::format("void would bring the order total below the amount paid: {} paid",
                                    money::Text(*paid)));
        // Voiding what was left unpaid settles the order, as its last payment would have.
        const bool settles = *paid > 0 && total == *paid;
        if (settles) MarkSettled(*order);
        // Saved before the order may be voided below: the order in memory keeps its earlier
        // status, and saving it afterwards could put that status back.
        if (auto ok = orders_.Update(*order); !ok)
            return Fail(Error::Wrap("failed to update order totals", ok.error()));

        // Read after the loop, so the lines include the units just voided as well as lines the
        // request did not name. The same list serves TakeStock.
        auto lines = items_.GetByOrderID(order->id);
        if (!lines) return Fail(Error::Wrap("failed to get remaining order items", lines.error()));
        const bool units_left =
            std::ranges::any_of(*lines, [](const OrderItem& l) { return l.refund_quantity < l.quantity; });
        if (!units_left) {
            if (auto ok = orders_.VoidOrderWithStatus(order->id, cancelled, req.reason, user); !ok)
                return Fail(Error::Wrap("failed to void order after all items voided", ok.error()));
        }
        // VoidOrderWithStatus works by id and leaves the order in memory unchanged, so the
        // cancelled status has to be named here explicitly. payment_status is added only when this
        // void settled the order.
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
        // Comes after Record because both go out with the COMMIT, and the stock is taken behind
        // the history entry.
        return settles ? TakeStock(ctx, *order, *lines) : Status{};
    });
}

Status OrderProcessorImpl::RefundOrder(const Ctx& ctx, const Uuid& order_id,
                                       const contract::RefundOrderRequest& req) {
    const Uuid& user = ctx.caller.UserID;
    // Also the fallback for each line whose entry gives no reason of its own.
    const std::string reason = req.reason ? *req.reason : std::string("No reason provided");
    // One transaction with the order row locked throughout: of two refunds of one order, the
    // second finds it refunded.
    return db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        // An order is refunded this way once, even for part of its total: after a refund of 10.00
        // on 100.00, a second call is refused here.
        if (order->is_refund) return Fail("order is already refunded");
        if (order->payment_status != entities::payment_status::kCompleted)
            return Fail("order is not paid, cannot refund");

        const money::Cents total = money::ToCents(order->total_amount);
        money::Cents refunded = 0;
        Json lines = Json::array();
        // A named amount takes precedence: order_items are then ignored and no line's refunded
        // units change.
        if (req.refund_amount) {
            refunded = money::ToCents(*req.refund_amount);
            if (refunded > total) return Fail("refund amount cannot exceed order total");
        } else {
            for (const auto& entry : req.order_items) {
                // Read afresh, so units an earlier entry of this request refunded count as gone.
                auto line = LoadLineOf(ctx, *order, entry.order_item_id);
                if (!line) return std::unexpected(line.error());
                const int64_t left = line->quantity - line->refund_quantity;
                // A quantity of zero or less means everything left. On a line of 5 with 2 gone, 0
                // refunds 3 and 4 is refused; with all 5 gone, 0 stays 0 and is refused too.
                const int64_t quantity = entry.refund_quantity > 0 ? entry.refund_quantity : left;
                // A line with nothing left has nothing to refund, whatever quantity is named.
                if (quantity > left || quantity <= 0)
                    return Fail("refund quantity cannot exceed original quantity");
                // An amount given with the entry replaces price times quantity: 3 units at 12.50
                // come to 37.50 unless the entry says, for instance, 30.00.
                const money::Cents line_amount =
                    entry.refund_amount ? money::ToCents(*entry.refund_amount)
                                        : money::Times(money::ToCents(line->unit_price), quantity);
                refunded = money::Add(refunded, line_amount);
                // Checked on the running sum before the line is written, so several entries cannot
                // pass the total together.
                if (refunded > total) return Fail("refund amount cannot exceed order total");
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
        // Stricter than the check against the total once payments were refunded: with 100.00 taken
        // and 30.00 given back, a refund of 80.00 is within the total but beyond the 70.00 still
        // paid.
        if (refunded > *paid) return Fail(LeftToRefund(*paid));
        // Has to be built before refund_amount is raised below, since previous_refund_amount is
        // the sum before this refund.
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
        // Marked after the row is saved, because the order in memory still says it is not
        // refunded.
        if (auto ok = orders_.RefundOrder(order->id, reason, user); !ok)
            return Fail(Error::Wrap("failed to mark order as refunded", ok.error()));
        return {};
    });
}

}  // namespace pos::processor
