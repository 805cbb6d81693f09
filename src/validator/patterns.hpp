#pragma once
#include <string_view>

namespace pos::validator {

// ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$
bool isValidEmail(std::string_view text);
// ^\+?[1-9]\d{1,14}$
bool isValidPhone(std::string_view text);

}  // namespace pos::validator
