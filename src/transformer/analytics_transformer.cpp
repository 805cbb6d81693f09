/*
 * Converts an analytics query into the request the service works with, reading its two dates from
 * day-month-year text. ParseDay consumes the text from left to right and stops at the first
 * mismatch with a message quoting what was left. The two converters differ only in how they treat
 * a bad date: the general one leaves the field unset, the profit-and-loss one returns an error.
 */
#include "transformer/analytics_transformer.hpp"

#include <chrono>

namespace pos::transformer {
namespace {

// Go's reference-date notation: 02 stands for the day, 01 for the month, 2006 for the year. It
// appears in messages only; the parsing below does not read it.
constexpr std::string_view kLayout = "02-01-2006";

// Quoted as the parser's messages quote values: backslash and double quote escaped.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

Error CannotParse(std::string_view text, std::string_view rest, std::string_view element) {
    return Error(fmt::format("parsing time {} as {}: cannot parse {} as {}", Quote(text), Quote(kLayout),
                             Quote(rest), Quote(element)));
}

// The bounds test comes first, so callers may ask about positions past the end.
bool Digit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

}  // namespace

// Element by element, as the layout reads: two-digit day, "-", two-digit month, "-", four-digit
// year, nothing after. The day is checked against its month once all is read.
Result<TimePoint> ParseDay(std::string_view text) {
    // The unread remainder, shared by both lambdas through capture by reference. It shrinks only
    // after a successful read, so an error quotes the text from the failing element on:
    // "15/03/2024" fails with "/03/2024" left.
    std::string_view rest = text;
    auto two = [&](std::string_view element) -> Result<int> {
        // Exactly two digits are required: "5-01-2024" fails because its second character is a
        // hyphen.
        if (!Digit(rest, 0) || !Digit(rest, 1)) return Fail(CannotParse(text, rest, element));
        int v = (rest[0] - '0') * 10 + (rest[1] - '0');
        rest.remove_prefix(2);
        return v;
    };
    auto dash = [&]() -> Status {
        if (rest.empty() || rest[0] != '-') return Fail(CannotParse(text, rest, "-"));
        rest.remove_prefix(1);
        return {};
    };
    auto day = two("02");
    if (!day) return std::unexpected(day.error());
    if (auto ok = dash(); !ok) return std::unexpected(ok.error());
    auto month = two("01");
    if (!month) return std::unexpected(month.error());
    // Checked before the rest is read, so "99-13-2024" reports the month, not the day.
    if (*month < 1 || *month > 12)
        return Fail(fmt::format("parsing time {}: month out of range", Quote(text)));
    if (auto ok = dash(); !ok) return std::unexpected(ok.error());
    if (rest.size() < 4 || !Digit(rest, 0) || !Digit(rest, 1) || !Digit(rest, 2) || !Digit(rest, 3))
        return Fail(CannotParse(text, rest, "2006"));
    // Cannot throw: four digits have just been verified, so the value is 0 to 9999.
    int year = std::stoi(std::string(rest.substr(0, 4)));
    rest.remove_prefix(4);
    if (!rest.empty()) return Fail(fmt::format("parsing time {}: extra text: {}", Quote(text), Quote(rest)));
    std::chrono::year_month_day ymd{std::chrono::year(year),
                                    std::chrono::month(static_cast<unsigned>(*month)),
                                    std::chrono::day(static_cast<unsigned>(*day))};
    // ok() knows month lengths and leap years: 29-02-2024 passes, 29-02-2023 does not.
    if (*day < 1 || !ymd.ok()) return Fail(fmt::format("parsing time {}: day out of range", Quote(text)));
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::sys_days(ymd));
}

contract::AnalyticsRequest AnalyticsContractToModel(const contract::AnalyticsQuery& query) {
    contract::AnalyticsRequest out;
    out.organization_id = query.organization_id;
    out.outlet_id = query.outlet_id;
    // On failure the message is dropped and the field keeps its default.
    if (auto d = ParseDay(query.date_from)) out.date_from = *d;
    if (auto d = ParseDay(query.date_to)) out.date_to = *d;
    out.group_by = query.group_by;
    out.limit = query.limit;
    return out;
}

Result<contract::AnalyticsRequest> ProfitLossAnalyticsContractToModel(const contract::AnalyticsQuery& query) {
    contract::AnalyticsRequest out;
    out.organization_id = query.organization_id;
    out.outlet_id = query.outlet_id;
    // Read first, so when both dates are bad the error names date_from.
    auto from = ParseDay(query.date_from);
    if (!from) return Fail(Error::Wrap("invalid date_from format", from.error()));
    auto to = ParseDay(query.date_to);
    if (!to) return Fail(Error::Wrap("invalid date_to format", to.error()));
    out.date_from = *from;
    out.date_to = *to;
    out.group_by = query.group_by;
    out.limit = query.limit;
    return out;
}

}  // namespace pos::transformer
