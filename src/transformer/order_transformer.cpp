/*
 * Turns the text filters of an order list query into typed ones and copies the remaining fields as
 * they are. An absent filter stays absent, and a day that does not parse becomes absent without an
 * error. QueryInteger, by contrast, reports unreadable text to its caller.
 */
#include "transformer/order_transformer.hpp"

#include <chrono>

#include "util/parse.hpp"

namespace pos::transformer {
namespace {

std::optional<Uuid> AsUuid(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Uuid::Parse(*text);
}

std::optional<bool> AsBool(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return util::ParseBool(*text);
}

// Four-digit year, two-digit month and day, joined by hyphens, naming a real day.
std::optional<TimePoint> AsDay(const std::optional<std::string>& text) {
    // The length test precedes the fixed indexes, keeping positions 4 and 7 and all later digit
    // reads inside the text.
    if (!text || text->size() != 10 || (*text)[4] != '-' || (*text)[7] != '-') return std::nullopt;
    auto digits = [&](size_t from, size_t n) -> std::optional<int> {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            char c = (*text)[i];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (!y || !m || !d) return std::nullopt;
    std::chrono::year_month_day day{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                    std::chrono::day(static_cast<unsigned>(*d))};
    // Digits alone are not enough: 2024-02-30 is refused here, while 2024-02-29 passes.
    if (!day.ok()) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::sys_days(day));
}

}  // namespace

// The error wording follows Go's strconv.ParseInt.
Result<int64_t> QueryInteger(std::string_view text) {
    if (text.empty()) return 0;  // a key without a value binds as zero
    if (auto v = util::ParseInt(text)) return *v;
    std::string_view digits = text;
    // front() is valid because empty text returned earlier. One sign is skipped, so a lone "-"
    // leaves nothing and counts as invalid syntax.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // Reached only after parsing failed, so digits alone mean the number was too large:
    // "99999999999999999999" is out of range, "12x" is invalid syntax.
    bool numeric = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    return Fail(fmt::format("strconv.ParseInt: parsing \"{}\": {}", text,
                            numeric ? "value out of range" : "invalid syntax"));
}

contract::ListOrdersRequest ListOrdersQueryToModel(const contract::ListOrdersQuery& query) {
    contract::ListOrdersRequest out;
    out.organization_id = AsUuid(query.organization_id);
    out.outlet_id = AsUuid(query.outlet_id);
    out.user_id = AsUuid(query.user_id);
    out.customer_id = AsUuid(query.customer_id);
    out.order_type = query.order_type;
    out.status = query.status;
    out.payment_status = query.payment_status;
    out.is_void = AsBool(query.is_void);
    out.is_refund = AsBool(query.is_refund);
    out.date_from = AsDay(query.date_from);
    out.date_to = AsDay(query.date_to);
    out.search = query.search;
    out.page = query.page;
    out.limit = query.limit;
    return out;
}

}  // namespace pos::transformer
