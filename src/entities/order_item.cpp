/*
 * Prices an order line in whole cents: 3 x 19.99 becomes 5997, then 59.97.
 */
#include "entities/order_item.hpp"

#include "entities/order_money.hpp"

namespace pos::entities {

void OrderItem::CalculateTotalPrice() {
    total_price = money::ToAmount(money::Times(money::ToCents(unit_price), quantity));
}

}  // namespace pos::entities
