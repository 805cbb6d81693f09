#pragma once
// Wire records of an order's history. An entry is answered as the stored record.
#include "entities/order_event.hpp"

namespace pos::contract {

using OrderEventResponse = entities::OrderEvent;

}  // namespace pos::contract
