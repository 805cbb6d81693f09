/*
 * Does the untemplated work of JSON binding and rule checking: building a pruned document from
 * request text, wording the errors, testing column limits and checking single values. A body's
 * nesting is measured first, then the SAX parser drives Reader, whose events share a stack of
 * frames with the innermost open container last. The header's decoding templates read the
 * resulting document through Lookup, and its validation templates hand each value to the checks in
 * rules.
 */
#include "util/binding.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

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
        // Binary and discarded values would land here too, not just null.
        default:
            return "null";
    }
}

std::string TypeError(const Json& v, std::string_view type_name, std::string_view struct_name,
                      std::string_view field_path) {
    std::string kind = JsonKind(v);
    // Only a number has its value added: 1.5 sent for an int64 gives "cannot unmarshal number 1.5
    // into". Text is named by kind alone, so what the client typed is not repeated.
    if (v.is_number()) {
        kind.push_back(' ');
        kind.append(json::Dump(v));
    }
    return fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}", kind, struct_name,
                       field_path, type_name);
}

std::string NulError(std::string_view type_name, std::string_view struct_name, std::string_view field_path) {
    return fmt::format("json: cannot unmarshal string containing NUL into Go struct field {}.{} of type {}",
                       struct_name, field_path, type_name);
}

// Searches keys as well as values at every level. It recurses once per level, so its stack use is
// bounded by the depth limit applied before parsing.
bool HasNul(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return v.get_ref<const std::string&>().find('\0') != std::string::npos;
        case Json::value_t::object:
            for (auto it = v.begin(); it != v.end(); ++it)
                if (it.key().find('\0') != std::string::npos || HasNul(it.value())) return true;
            return false;
        case Json::value_t::array:
            for (const auto& e : v)
                if (HasNul(e)) return true;
            return false;
        default:
            return false;
    }
}

// Counts the value in units of its last decimal and compares that with 10 to the precision. With
// precision 10 and scale 2, 99999999.99 becomes 9999999999 and fits, while 99999999.996 rounds up
// to 10000000000 and does not.
bool FitsDecimal(double v, int precision, int scale) {
    if (!std::isfinite(v)) return false;
    // numeric rounds half away from zero, as std::round does.
    return std::round(std::abs(v) * std::pow(10.0, scale)) < std::pow(10.0, precision);
}

bool HasAtMostDecimals(double v, int scale) {
    if (!std::isfinite(v)) return false;
    // The shortest text that reads back as v, without an exponent: the decimal the client wrote.
    char buf[400];
    // Fixed notation is longest for tiny values, and even 5e-324 needs only 324 decimals, so 400
    // characters are enough.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return false;
    std::string_view s(buf, static_cast<size_t>(end - buf));
    auto dot = s.find('.');
    // 12.345 is six characters with its dot at index 2, which leaves 6 - 2 - 1 = 3 decimals: too
    // many for scale 2. A whole number has no dot and passes.
    return dot == std::string_view::npos || s.size() - dot - 1 <= static_cast<size_t>(scale);
}

// A text never has more characters than bytes, so one that is short enough in bytes skips the
// count.
bool LongerThan(std::string_view s, size_t chars) { return s.size() > chars && rules::CharCount(s) > chars; }

std::string LimitError(const Json& v, std::string_view type_name, std::string_view struct_name,
                       std::string_view field_path, std::string_view limit) {
    return fmt::format("{}: {}", TypeError(v, type_name, struct_name, field_path), limit);
}

std::string DecimalRange(int precision, int scale) {
    // Precision 5 and scale 2 give three nines and then .99, so 999.99; equal precision and scale
    // give 0.99. The scale must not exceed the precision, or the count wraps to a huge size.
    std::string max(static_cast<size_t>(precision - scale), '9');
    if (max.empty()) max = "0";
    if (scale > 0) max.append(1, '.').append(static_cast<size_t>(scale), '9');
    return fmt::format("between -{} and {}", max, max);
}

namespace {

bool KeyMatches(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for a negative char, which a UTF-8 byte can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The shape expected of the value about to arrive. Ask only when Skipping() is false: a skipped
// frame holds a null value pointer, which this would dereference.
const Shape* Reader::NextShape() const {
    if (stack_.empty()) return &root_shape_;
    const Frame& top = stack_.back();
    if (top.value->is_object()) return top.next;
    return top.shape->kind == Shape::Kind::List ? top.shape->element : top.shape;  // Any holds Any
}

bool Reader::Skipping() const {
    if (stack_.empty()) return false;
    const Frame& top = stack_.back();
    // The order of the tests matters: a frame without a shape also has no value, so the last test
    // must not be reached for it.
    return !top.shape || top.drop || (top.value->is_object() && !top.next);
}

// Puts a value where the parser now stands and returns its address, which Open keeps in the new
// frame so that children are added in place.
Json* Reader::Place(Json&& v) {
    if (stack_.empty()) {
        root_ = std::move(v);
        return &root_;
    }
    Frame& top = stack_.back();
    if (top.value->is_array()) {
        // Only the open container's own slot is held, and its parent takes nothing while it is open.
        top.value->push_back(std::move(v));
        return &top.value->back();
    }
    // The same key sent again with the same spelling reuses this slot, so the later value replaces
    // the earlier.
    Json& slot = (*top.value)[top.key];
    slot = std::move(v);
    top.next = nullptr;  // a repeated key must come with a key event again
    return &slot;
}

bool Reader::key(Json::string_t& k) {
    Frame& top = stack_.back();
    top.next = nullptr;
    top.field = {};
    if (!top.shape || top.drop) return true;
    // Inside a free-form object every key is kept, and the shape passes down unchanged.
    if (top.shape->kind == Shape::Kind::Any) {
        top.next = top.shape;
    } else {
        for (const auto& [name, shape] : top.shape->fields) {
            if (KeyMatches(name, k)) {
                top.next = shape;
                top.field = name;
                break;
            }
        }
    }
    // The spelling sent is kept, not the field's own: "Name" and "name" in one object stay two
    // entries, and Lookup then prefers the exact one.
    if (top.next) top.key = std::move(k);  // otherwise a key no field reads: its value is skipped
    return true;
}

Result<Json> ParseBody(std::string_view body, const Shape& shape, std::string_view struct_name) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail("EOF");
    // Copying and writing JSON recurse, so absurd nesting is refused before it is parsed.
    if (NestingDepth(body) > kMaxDepth) return Fail("exceeded max depth");
    // Only what the contract reads is kept while parsing: a large value under an unknown key, or
    // of the wrong kind, costs no more than its text.
    Reader reader(shape, struct_name);
    if (!Json::sax_parse(body, &reader))
        return Fail(reader.Error().empty() ? "invalid JSON" : reader.Error());
    Json& doc = reader.Document();
    // Null is let through, so the caller must be ready for a document that is not an object.
    if (!doc.is_null() && !doc.is_object())
        return Fail(
            fmt::format("json: cannot unmarshal {} into Go value of type {}", JsonKind(doc), struct_name));
    // The document lives inside the local reader, so it is moved out; returning the plain
    // reference would copy the whole tree.
    return std::move(doc);
}

bool Reader::Open(bool object) {
    if (Skipping()) {
        // A skipped container still needs its own frame, because Close pops one for every end
        // event. Its null shape makes everything inside it skipped as well.
        stack_.push_back(Frame{nullptr, nullptr, true, nullptr, {}, {}});
        return true;
    }
    // Must be read before Place, which clears the parent's next shape.
    const Shape* shape = NextShape();
    bool fits = shape->kind == Shape::Kind::Any ||
                (object ? shape->kind == Shape::Kind::Record : shape->kind == Shape::Kind::List);
    Json* value = Place(object ? Json::object() : Json::array());
    // On a mismatch the empty container stays in the document with its children dropped, so
    // decoding still meets the wrong kind and reports it.
    stack_.push_back(Frame{shape, value, !fits, nullptr, {}, {}});
    return true;
}

// Returning false ends the parse, and the caller then reads the reason from Error().
bool Reader::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string msg = e.what();
    if (e.id == 406) {  // a number beyond any double
        error_ = Overflow(msg);
        return false;
    }
    // Cuts the library's bracketed exception name from the front of the message.
    auto pos = msg.find("] ");
    if (pos != std::string::npos) msg = msg.substr(pos + 2);
    // The parser quotes the text it last read, which may be a password: never repeat it.
    if (auto quote = msg.find("; last read:"); quote != std::string::npos) msg.resize(quote);
    error_ = std::move(msg);
    return false;
}

// Words the refusal of a number too large for a double. The number itself is available only inside
// the parser's message, between its first and last single quotes.
std::string Reader::Overflow(std::string_view parser_message) const {
    std::string token;
    if (auto open = parser_message.find('\''), close = parser_message.rfind('\'');
        open != std::string_view::npos && close > open)
        token = parser_message.substr(open + 1, close - open - 1);
    if (token.size() > 64) token = token.substr(0, 64) + "...";  // the client sent it: a prefix will do
    // Named after the field when the number stood where a record field reads one.
    std::string path;
    bool typed = !stack_.empty();
    // Joins the record fields from the outermost frame inwards. List frames name no field, so a
    // number at price inside a list called items is reported as items.price, without an index.
    for (const Frame& f : stack_) {
        if (!f.shape || f.drop || f.shape->kind == Shape::Kind::Any) typed = false;
        if (f.shape && f.shape->kind == Shape::Kind::Record && !f.field.empty()) {
            if (!path.empty()) path += '.';
            path += f.field;
        }
    }
    const Shape* shape = typed && !Skipping() ? NextShape() : nullptr;
    // A number standing where a list or record belongs, or in skipped or free-form data, gets the
    // general wording below.
    if (shape && shape->kind == Shape::Kind::Scalar && !token.empty())
        return fmt::format("json: cannot unmarshal number {} into Go struct field {}.{} of type {}", token,
                           struct_name_, path, shape->type_name);
    return fmt::format("number overflow parsing '{}'", token);
}

// One pass over the raw text without recursion, so deep input costs no stack here. [[{}]] gives 3,
// and brackets within a string count for nothing.
size_t NestingDepth(std::string_view text) {
    size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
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
            // Brackets are not paired by kind, since malformed text is the parser's to refuse. The
            // test for a positive depth below keeps a stray closer from wrapping the unsigned
            // counter.
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The result points into the object given and is valid only while that object lives unchanged;
// null means no such key or not an object.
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
    // Counts every byte except UTF-8 continuation bytes, those of the form 10xxxxxx: é is 0xC3
    // 0xA9 and counts once. The encoding is not validated.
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
    // What v stands for depends on the check that calls: the number itself, the characters of a
    // text or the length of a list.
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
    // The optional first digit may be absent, so seven to fourteen digits pass even with a leading
    // zero. Fifteen are possible only when that digit is there, hence the test for a nonzero one.
    if (s.size() >= 7 && s.size() <= 14) return true;
    return s.size() == 15 && s.front() != '0';
}

bool IsEmail(std::string_view s) {
    // local@domain: a dot-separated local part of the usual characters; a domain of at least two
    // letter/digit/hyphen labels whose last one starts and ends with a letter; a final dot is allowed.
    auto at = s.rfind('@');
    // Splitting at the last @ leaves any earlier one in the local part, where the character test
    // refuses it.
    if (at == std::string_view::npos || at == 0 || at + 1 >= s.size()) return false;
    std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
    static constexpr std::string_view kLocalExtra = "!#$%&'*+/=?^_`{|}~-.";
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    // Bytes from 0x80 up pass unexamined, which admits letters outside ASCII.
    for (char c : local)
        if (!IsAlnum(c) && kLocalExtra.find(c) == std::string_view::npos &&
            static_cast<unsigned char>(c) < 0x80)
            return false;
    // A domain of just "." becomes empty here and fails the next test for want of a dot.
    if (domain.back() == '.') domain.remove_suffix(1);
    if (domain.find('.') == std::string_view::npos) return false;
    std::string_view last;
    size_t start = 0;
    for (;;) {
        auto dot = domain.find('.', start);
        std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty label means a leading dot or two in a row.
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
            // Whatever other lengths Parse may take, only the 36-character form passes.
            return Uuid::Parse(v).has_value() && v.size() == 36;
        case Tag::kEq:
            // eq=abc compares the text itself; eq=3 carries no text and goes on to the character
            // count below.
            if (!r.text.empty()) return v == r.text;
            break;
        default:
            break;
    }
    return Compare(static_cast<double>(CharCount(v)), r);
}

bool CheckNumber(double v, bool is_integer, const Rule& r, std::span<const std::string_view> options) {
    // Options are text, so the number is written out and compared as such: the integer 5 matches
    // the option 5 but not 05.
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

// Newlines go between failures and not after the last; no failures give an empty text.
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
