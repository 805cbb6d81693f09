#include "util/binding.hpp"

#include <algorithm>
#include <cctype>

namespace pos::binding {
namespace detail {

std::string JsonKind(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return "string";
        case Json::value_t::boolean:
            return "bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "array";
        default:
            return "null";
    }
}

std::string TypeError(const Json& v, std::string_view type_name, std::string_view struct_name,
                      std::string_view field_path) {
    std::string kind = JsonKind(v);
    if (v.is_number()) {
        kind.push_back(' ');
        kind.append(json::Dump(v));
    }
    return fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}", kind, struct_name,
                       field_path, type_name);
}

size_t NestingDepth(std::string_view text) {
    size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

const Json* Lookup(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    if (auto it = object.find(key); it != object.end()) return &*it;
    const Json* found = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& k = it.key();
        if (k.size() != key.size()) continue;
        bool eq = true;
        for (size_t i = 0; i < k.size() && eq; ++i)
            eq = std::tolower(static_cast<unsigned char>(k[i])) ==
                 std::tolower(static_cast<unsigned char>(key[i]));
        if (eq) found = &it.value();  // the last case-insensitive duplicate wins
    }
    return found;
}

}  // namespace detail

namespace rules {

size_t CharCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool OneOf(std::string_view value, std::span<const std::string_view> options) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

namespace {

// Comparisons with the rule's number; true for a rule that compares nothing.
bool Compare(double v, const Rule& r) {
    if (!r.has_number) return true;  // eq with text, seen from a number
    double p = r.number;
    switch (r.tag) {
        case Tag::kMin:
        case Tag::kGte:
            return v >= p;
        case Tag::kMax:
        case Tag::kLte:
            return v <= p;
        case Tag::kLen:
        case Tag::kEq:
            return v == p;
        case Tag::kNe:
            return v != p;
        case Tag::kGt:
            return v > p;
        case Tag::kLt:
            return v < p;
        default:
            return true;
    }
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool IsE164(std::string_view s) {
    // ^\+[1-9]?[0-9]{7,14}$
    if (s.empty() || s.front() != '+') return false;
    s.remove_prefix(1);
    for (char c : s)
        if (c < '0' || c > '9') return false;
    if (s.size() >= 7 && s.size() <= 14) return true;
    return s.size() == 15 && s.front() != '0';
}

bool IsEmail(std::string_view s) {
    // local@domain: a dot-separated local part of the usual characters; a domain of at least two
    // letter/digit/hyphen labels whose last one starts and ends with a letter; a final dot is allowed.
    auto at = s.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= s.size()) return false;
    std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
    static constexpr std::string_view kLocalExtra = "!#$%&'*+/=?^_`{|}~-.";
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (char c : local)
        if (!IsAlnum(c) && kLocalExtra.find(c) == std::string_view::npos &&
            static_cast<unsigned char>(c) < 0x80)
            return false;
    if (domain.back() == '.') domain.remove_suffix(1);
    if (domain.find('.') == std::string_view::npos) return false;
    std::string_view last;
    size_t start = 0;
    for (;;) {
        auto dot = domain.find('.', start);
        std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!IsAlnum(c) && c != '-' && c != '_' && static_cast<unsigned char>(c) < 0x80) return false;
        last = label;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    auto letter = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    };
    return letter(last.front()) && letter(last.back());
}

bool CheckString(const std::string& v, const Rule& r, std::span<const std::string_view> options) {
    switch (r.tag) {
        case Tag::kOneOf:
            return OneOf(v, options);
        case Tag::kEmail:
            return IsEmail(v);
        case Tag::kE164:
            return IsE164(v);
        case Tag::kUuid:
            return Uuid::Parse(v).has_value() && v.size() == 36;
        case Tag::kEq:
            if (!r.text.empty()) return v == r.text;
            break;
        default:
            break;
    }
    return Compare(static_cast<double>(CharCount(v)), r);
}

bool CheckNumber(double v, bool is_integer, const Rule& r, std::span<const std::string_view> options) {
    if (r.tag == Tag::kOneOf) {
        std::string text;
        if (is_integer) {
            text = std::to_string(static_cast<int64_t>(v));
        } else {
            json::AppendNumber(text, v);
        }
        return OneOf(text, options);
    }
    return Compare(v, r);
}

bool CheckLength(size_t n, const Rule& r) { return Compare(static_cast<double>(n), r); }

}  // namespace rules

std::string FormatFailures(const std::vector<RuleFailure>& failures) {
    std::string out;
    for (size_t i = 0; i < failures.size(); ++i) {
        if (i) out += '\n';
        out += fmt::format("Key: '{}' Error:Field validation for '{}' failed on the '{}' tag",
                           failures[i].key, failures[i].field, failures[i].tag);
    }
    return out;
}

}  // namespace pos::binding
