#pragma once
// bcrypt at cost 10.
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace pos::util {

inline constexpr int kBcryptCost = 10;

// Refuses passwords over 72 bytes rather than silently hashing a prefix.
Result<std::string> HashPassword(std::string_view password, int cost = kBcryptCost);
// True when the password matches the $2a$/$2b$/$2y$ hash.
bool ComparePassword(std::string_view hash, std::string_view password);

}  // namespace pos::util
