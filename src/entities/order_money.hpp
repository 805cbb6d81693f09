#pragma once
// Amounts of a sale in exact integer cents. Money columns arrive as doubles; each is taken at the
// decimal value its shortest text names (the value the database stores for it), so sums and the
// comparisons that decide something carry no binary-float residue. Results go back as the
// double nearest to a two-decimal value, which is written with at most two decimals.
#include <cstdint>
#include <string>

namespace pos::money {

using Cents = int64_t;

// The value rounded half away from zero to `places` decimals, in units of 10^-places, as the
// database rounds a number it stores; saturates far outside any column's range.
int64_t Scaled(double value, int places);
inline Cents ToCents(double amount) { return Scaled(amount, 2); }
inline double ToAmount(Cents cents) { return static_cast<double>(cents) / 100.0; }

// Tax rates are stored with four decimals: ten-thousandths.
inline int64_t RateUnits(double rate) { return Scaled(rate, 4); }
// amount x rate, rounded half away from zero to the cent.
Cents ApplyRate(Cents amount, int64_t rate_units);

// Saturating: a figure too large for its column still reaches the database and fails there.
Cents Add(Cents a, Cents b);
Cents Times(Cents unit, int64_t quantity);

// "12.30", "-0.05": the amount with two decimals, for messages.
std::string Text(Cents cents);

}  // namespace pos::money
