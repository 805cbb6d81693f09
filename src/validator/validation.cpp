#include "validator/validation.hpp"

namespace pos::validator {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool IsBlank(std::string_view s) {
    for (char c : s)
        if (!IsSpace(c)) return false;
    return true;
}

}  // namespace pos::validator
