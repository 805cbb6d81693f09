#pragma once
// The order slice's conversions that do more than copy: the list's query text into typed filters.
#include <string_view>

#include "contract/order_contract.hpp"
#include "util/error.hpp"

namespace pos::transformer {

// A page or limit value: an integer, or the query binder's message.
Result<int64_t> QueryInteger(std::string_view text);

// UUIDs, boolean words and YYYY-MM-DD dates that do not parse leave their filter unset; a date is
// 00:00 UTC of that day.
contract::ListOrdersRequest ListOrdersQueryToModel(const contract::ListOrdersQuery& query);

}  // namespace pos::transformer
