#pragma once
// The analytics query's dates: DD-MM-YYYY text naming midnight UTC of that day.
#include <string_view>

#include "contract/analytics_contract.hpp"
#include "util/error.hpp"

namespace pos::transformer {

// The day, or the parser's message: `parsing time "<text>" as "02-01-2006": cannot parse ...`,
// or `parsing time "<text>": day out of range` (and the like).
Result<TimePoint> ParseDay(std::string_view text);

// A date that is empty or does not parse is left absent, for the service to refuse as missing.
contract::AnalyticsRequest AnalyticsContractToModel(const contract::AnalyticsQuery& query);

// Profit and loss refuses an unreadable date at once: "invalid date_from format: <message>".
Result<contract::AnalyticsRequest> ProfitLossAnalyticsContractToModel(const contract::AnalyticsQuery& query);

}  // namespace pos::transformer
