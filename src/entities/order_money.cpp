/*
 * Turns money between doubles, integers and text, reading decimal digits instead of multiplying a
 * double by a power of ten. Scaled, ApplyRate, Add and Times compute in 128 bits and end in Clamp,
 * so an oversized result stops at the limit and doesn't wrap. The functions share no state.
 */
#include "entities/order_money.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace pos::money {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

int64_t Clamp(__int128 v) {
    if (v > kMax) return kMax;
    if (v < -kMax) return -kMax;
    return static_cast<int64_t>(v);
}

}  // namespace

int64_t Scaled(double value, int places) {
    if (std::isnan(value)) return 0;
    if (std::isinf(value)) return value > 0 ? kMax : -kMax;
    // The shortest text that reads back as the same double, without an exponent.
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return value > 0 ? kMax : -kMax;
    std::string_view s(buf, static_cast<size_t>(end - buf));
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    auto dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    __int128 out = 0;
    for (char c : whole) {
        out = out * 10 + (c - '0');
        // Leaving early keeps the 128-bit value from overflowing, since a large double can have
        // over 300 digits before the point.
        if (out > kMax) return negative ? -kMax : kMax;
    }
    for (int i = 0; i < places; ++i)
        out = out * 10 +
              (static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] - '0' : 0);
    // 1.005 with two places reaches this as 100, and the next digit, 5, makes it 101.
    if (fraction.size() > static_cast<size_t>(places) && fraction[static_cast<size_t>(places)] >= '5') ++out;
    return Clamp(negative ? -out : out);
}

Cents ApplyRate(Cents amount, int64_t rate_units) {
    __int128 product = static_cast<__int128>(amount) * rate_units;
    // Division truncates toward zero, so r has the product's sign: 50 cents at 100 units leaves q
    // 0 and r 5000, giving 1, while -50 gives -1.
    __int128 q = product / 10000, r = product % 10000;
    if (r >= 5000) ++q;
    if (r <= -5000) --q;
    return Clamp(q);
}

Cents Add(Cents a, Cents b) { return Clamp(static_cast<__int128>(a) + b); }

Cents Times(Cents unit, int64_t quantity) { return Clamp(static_cast<__int128>(unit) * quantity); }

std::string Text(Cents cents) {
    const bool negative = cents < 0;
    // Negating as unsigned stays defined even for the lowest int64_t.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    std::string whole = std::to_string(magnitude / 100), fraction = std::to_string(magnitude % 100);
    if (fraction.size() < 2) fraction.insert(0, 1, '0');
    return (negative ? "-" : "") + whole + "." + fraction;
}

}  // namespace pos::money
