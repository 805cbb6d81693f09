#include "validator/patterns.hpp"

namespace pos::validator {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isValidEmail(std::string_view s) {
    auto at = s.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    for (char c : s.substr(0, at)) {
        if (!(IsAlpha(c) || IsDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'))
            return false;
    }
    // Domain: [a-zA-Z0-9.-]+ then a dot then 2+ letters; the last dot that leaves a letter run works,
    // and since letters are also allowed before it, the shortest valid split is the final dot.
    std::string_view domain = s.substr(at + 1);
    for (char c : domain) {
        if (!(IsAlpha(c) || IsDigit(c) || c == '.' || c == '-')) return false;
    }
    auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view tld = domain.substr(dot + 1);
    if (tld.size() < 2) return false;
    for (char c : tld)
        if (!IsAlpha(c)) return false;
    return true;
}

bool isValidPhone(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.size() < 2 || s.size() > 15) return false;
    if (s.front() < '1' || s.front() > '9') return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

}  // namespace pos::validator
