/*
 * Sums an order's completed payments in integer cents, the one figure behind both payment queries,
 * and supplies a fallback order number.
 */
#include "entities/order.hpp"

#include <algorithm>
#include <array>

#include "entities/order_money.hpp"

namespace pos::entities {
namespace {

money::Cents PaidCents(const Order& order) {
    money::Cents paid = 0;
    for (const auto& p : order.payments)
        if (p.IsSuccessful()) paid = money::Add(paid, money::ToCents(p.amount));
    return paid;
}

}  // namespace

bool IsValidOrderType(std::string_view type) {
    static constexpr std::array kAll = {order_type::kDineIn, order_type::kTakeout, order_type::kDelivery};
    return std::ranges::find(kAll, type) != kAll.end();
}

double Order::GetTotalPaid() const { return money::ToAmount(PaidCents(*this)); }

// In cents 0.70 + 0.10 covers 0.80; summed as doubles it would fall just short. A zero total
// counts as paid even without payments.
bool Order::IsFullyPaid() const { return PaidCents(*this) >= money::ToCents(total_amount); }

void Order::FillOrderNumber(TimePoint now) {
    // A number already set is kept.
    if (!order_number.empty()) return;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    order_number = fmt::format("ORD/{}", seconds);
}

}  // namespace pos::entities
