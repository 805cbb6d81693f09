#pragma once
// Lenient JSON binding and struct rules, both driven by one field table per contract:
//
//   template <> struct binding::Contract<CreateUserRequest> {
//       static constexpr std::string_view kName = "CreateUserRequest";
//       static constexpr auto kFields = std::make_tuple(
//           binding::F("name", "Name", &CreateUserRequest::name, "required,min=2"),
//           binding::F("outlet_id", "OutletID", &CreateUserRequest::outlet_id));
//   };
//
// Binding: unknown keys ignored, keys matched exactly first and then without regard to case,
// missing keys and JSON null leave the field as it is, wrong types fail with a decoder-style
// message. Member types: std::string, bool, int, int64_t, double, Uuid, Json (object),
// std::optional<T>, std::vector<T>, and nested contracts.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::binding {

template <class T>
struct Contract;

// ---- rule lists, parsed when compiled
//
// A field's rules are written in go-playground/validator syntax ("required,min=1,max=100",
// "omitempty,oneof=asc desc") and parsed by a consteval constructor, so a misspelt tag or a bad
// argument stops the build instead of passing every request unchecked. A list of values shared
// with run-time checks is written once as a ValueList and given to Rules::OneOf:
//
//   inline constexpr binding::ValueList kSortOrders{"asc", "desc"};
//   F("sort_order", "SortOrder", &T::sort_order, Rules("omitempty").OneOf(kSortOrders))

// Faults found while parsing rules. Calling one of these non-constexpr functions during constant
// evaluation is what fails the build, and the compiler names the function: hence names that
// read as the message ("call to non-'constexpr' function 'void ...rule_error::unknown_tag()'").
namespace rule_error {
inline void unknown_tag() {}
inline void tag_needs_an_argument() {}
inline void tag_takes_no_argument() {}
inline void argument_is_not_a_number() {}
inline void number_is_not_exact_as_a_double() {}
inline void oneof_needs_options() {}
inline void option_is_empty_or_has_a_space_or_comma() {}
inline void too_many_rules() {}
inline void too_many_oneof_options() {}
inline void column_not_in_the_record_or_without_a_size() {}
}  // namespace rule_error

// Values for a oneof rule that other code checks too, written once. Keep it a named constant
// (inline constexpr): a rule made with Rules::OneOf refers to it.
template <size_t N>
struct ValueList {
    std::array<std::string_view, N> values;

    template <class... S>
    requires(sizeof...(S) == N) consteval ValueList(const S&... v) : values{std::string_view(v)...} {
        if (N == 0) rule_error::oneof_needs_options();
        for (std::string_view s : values)
            if (s.empty() || s.find_first_of(" ,") != std::string_view::npos)
                rule_error::option_is_empty_or_has_a_space_or_comma();
    }
    constexpr bool Contains(std::string_view v) const {
        for (std::string_view s : values)
            if (s == v) return true;
        return false;
    }
    constexpr auto begin() const { return values.begin(); }
    constexpr auto end() const { return values.end(); }
};
template <class... S>
ValueList(const S&...) -> ValueList<sizeof...(S)>;

namespace rules {

// Exactly the tags the checks below understand; a failure names the tag as written.
enum class Tag : uint8_t {
    kOmitEmpty,
    kRequired,
    kDive,
    kOneOf,
    kEmail,
    kE164,
    kUuid,
    kMin,
    kMax,
    kLen,
    kEq,
    kNe,
    kGt,
    kGte,
    kLt,
    kLte
};
inline constexpr std::array<std::string_view, 16> kTagNames = {
    "omitempty", "required", "dive", "oneof", "email", "e164", "uuid", "min",
    "max",       "len",      "eq",   "ne",    "gt",    "gte",  "lt",   "lte"};
static_assert(kTagNames.size() == static_cast<size_t>(Tag::kLte) + 1, "one name per tag");

struct Rule {
    Tag tag{};
    bool has_number = false;
    uint8_t options_at = 0;  // oneof written out: its slice of the option pool of its Rules
    uint8_t options_count = 0;
    double number = 0;                       // a numeric argument
    std::string_view text;                   // eq's argument as written, which strings compare with
    std::span<const std::string_view> list;  // oneof over a named ValueList, which outlives us all

    constexpr std::string_view Name() const { return kTagNames[static_cast<size_t>(tag)]; }
};

// A number as std::from_chars reads it (no sign '+', no inf or nan), refused when it has no exact
// double by one rounding of integer and power of ten, so the build never disagrees with the library.
constexpr bool ParseNumber(std::string_view s, double& out) {
    size_t i = 0;
    bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    uint64_t mantissa = 0;
    int digits = 0, scale = 0;
    bool overflow = false;
    auto digit = [&](char c) {
        if (mantissa > (uint64_t{1} << 53) / 10) overflow = true;
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++digits;
    };
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digit(s[i]);
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, --scale) digit(s[i]);
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool minus = i < s.size() && (s[i] == '-' || s[i] == '+') && s[i++] == '-';
        int exponent = 0, exponent_digits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++exponent_digits)
            if (exponent < 1000) exponent = exponent * 10 + (s[i] - '0');
        if (exponent_digits == 0) return false;
        scale += minus ? -exponent : exponent;
    }
    if (i != s.size()) return false;
    if (overflow || mantissa > (uint64_t{1} << 53) || scale > 22 || scale < -22) {
        rule_error::number_is_not_exact_as_a_double();
        return false;
    }
    double power = 1;
    for (int k = 0; k < (scale < 0 ? -scale : scale); ++k) power *= 10;  // exact up to 1e22
    out = scale < 0 ? static_cast<double>(mantissa) / power : static_cast<double>(mantissa) * power;
    if (negative) out = -out;
    return true;
}

}  // namespace rules

// A field's rules, parsed when compiled into a fixed list the checks walk.
class Rules {
public:
    static constexpr size_t kMaxRules = 8;
    static constexpr size_t kMaxOptions = 16;  // written-out oneof options over all of a field's rules

    constexpr Rules() = default;
    consteval Rules(const char* text) {
        std::string_view rest(text);
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string_view part = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            if (!part.empty()) Add(part);  // "a,,b" has always meant "a,b"
        }
    }

    // These rules, then oneof over `list`, a named constant: the rule refers to it, copies nothing,
    // and so takes a list of any length.
    template <size_t N>
    consteval Rules OneOf(const ValueList<N>& list) const {
        Rules r = *this;
        r.Push(rules::Tag::kOneOf).list = list.values;
        return r;
    }

    constexpr bool empty() const { return size_ == 0; }
    constexpr size_t size() const { return size_; }
    constexpr const rules::Rule& operator[](size_t i) const { return rules_[i]; }
    constexpr const rules::Rule* begin() const { return rules_.data(); }
    constexpr const rules::Rule* end() const { return rules_.data() + size_; }
    constexpr std::span<const std::string_view> Options(const rules::Rule& r) const {
        if (!r.list.empty()) return r.list;
        return std::span<const std::string_view>(options_).subspan(r.options_at, r.options_count);
    }

    // As std::erase_if does for containers: drops the rules `pred` picks, keeping the order.
    template <class Pred>
    friend constexpr size_t erase_if(Rules& rs, Pred pred) {
        size_t kept = 0;
        for (size_t i = 0; i < rs.size_; ++i)
            if (!pred(rs.rules_[i])) rs.rules_[kept++] = rs.rules_[i];
        size_t erased = rs.size_ - kept;
        rs.size_ = static_cast<uint8_t>(kept);
        return erased;
    }

    // Same rules, whatever the spelling: compares what the checks read.
    friend constexpr bool operator==(const Rules& a, const Rules& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i) {
            const rules::Rule &x = a.rules_[i], &y = b.rules_[i];
            if (x.tag != y.tag || x.has_number != y.has_number || x.number != y.number || x.text != y.text)
                return false;
            auto xo = a.Options(x), yo = b.Options(y);
            if (!std::equal(xo.begin(), xo.end(), yo.begin(), yo.end())) return false;
        }
        return true;
    }

private:
    enum class Argument { kNone, kNumber, kNumberOrText, kOptions };
    static constexpr Argument ArgumentOf(rules::Tag t) {
        using rules::Tag;
        switch (t) {
            case Tag::kOmitEmpty:
            case Tag::kRequired:
            case Tag::kDive:
            case Tag::kEmail:
            case Tag::kE164:
            case Tag::kUuid:
                return Argument::kNone;
            case Tag::kOneOf:
                return Argument::kOptions;
            case Tag::kEq:
                return Argument::kNumberOrText;
            default:
                return Argument::kNumber;
        }
    }

    constexpr rules::Rule& Push(rules::Tag tag) {
        if (size_ == kMaxRules) rule_error::too_many_rules();
        rules::Rule& r = rules_[size_++];
        r = rules::Rule{};
        r.tag = tag;
        return r;
    }
    constexpr void AddOption(rules::Rule& r, std::string_view option) {
        if (options_size_ == kMaxOptions) rule_error::too_many_oneof_options();
        if (r.options_count == 0) r.options_at = options_size_;
        options_[options_size_++] = option;
        ++r.options_count;
    }

    // One "tag" or "tag=argument".
    constexpr void Add(std::string_view part) {
        size_t eq = part.find('=');
        std::string_view name = part.substr(0, eq);
        size_t t = 0;
        while (t < rules::kTagNames.size() && rules::kTagNames[t] != name) ++t;
        if (t == rules::kTagNames.size()) rule_error::unknown_tag();
        rules::Rule& r = Push(static_cast<rules::Tag>(t));
        Argument kind = ArgumentOf(r.tag);
        if (kind == Argument::kNone) {
            if (eq != std::string_view::npos) rule_error::tag_takes_no_argument();
            return;
        }
        std::string_view arg = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
        if (arg.empty()) rule_error::tag_needs_an_argument();
        switch (kind) {
            case Argument::kNone:
                break;
            case Argument::kNumber:
                if (!rules::ParseNumber(arg, r.number)) rule_error::argument_is_not_a_number();
                r.has_number = true;
                break;
            case Argument::kNumberOrText:
                // A leading digit makes a number ("eq=3" is a length for strings); anything else is
                // text that strings must equal, and numbers still compare with it when it reads as one.
                if (arg[0] >= '0' && arg[0] <= '9') {
                    if (!rules::ParseNumber(arg, r.number)) rule_error::argument_is_not_a_number();
                    r.has_number = true;
                } else {
                    r.text = arg;
                    r.has_number = rules::ParseNumber(arg, r.number);  // "-1" still compares with numbers
                }
                break;
            case Argument::kOptions:
                while (!arg.empty()) {
                    size_t sp = arg.find(' ');
                    std::string_view option = arg.substr(0, sp);
                    arg = sp == std::string_view::npos ? std::string_view{} : arg.substr(sp + 1);
                    if (!option.empty()) AddOption(r, option);  // runs of spaces separate as one
                }
                if (r.options_count == 0) rule_error::oneof_needs_options();
                break;
        }
    }

    std::array<rules::Rule, kMaxRules> rules_{};
    std::array<std::string_view, kMaxOptions> options_{};
    uint8_t size_ = 0;
    uint8_t options_size_ = 0;
};

// How a field takes part beyond binding and rules: JSON writing and the record's table columns.
enum FieldFlags : unsigned {
    kPlain = 0,
    kOmitEmpty = 1u << 0,  // left out of written JSON when unset or empty
    kNoJson = 1u << 1,     // never written to JSON (hidden columns)
    kNoColumn = 1u << 2,   // not a column of the record's table (derived or wire-only)
    kNoBind = 1u << 3,     // never read from a request body
    kRounds = 1u << 4,     // more decimals than the column keeps are rounded away, not refused
};

template <class T, class M>
struct Field {
    using Record = T;
    using Member = M;
    std::string_view json;
    std::string_view name;  // the field's name in struct-rule messages
    M T::*member;
    Rules rules;
    unsigned flags = kPlain;
    std::string_view column_name = {};  // empty: the JSON key
    // What the column holds, so a value it cannot take is refused before any statement: a
    // number member is a decimal(precision, scale) (money unless marked) and may not have more
    // decimals than it keeps unless it Rounds; an integer one is bounded by `bound` in magnitude
    // when set; a string one holds at most `chars` characters when set (varchar(chars)).
    uint8_t precision = 10, scale = 2;
    int64_t bound = 0;
    uint32_t chars = 0;

    constexpr std::string_view Column() const { return column_name.empty() ? json : column_name; }
    constexpr bool InJson() const { return !(flags & kNoJson); }
    constexpr bool OmitsEmpty() const { return flags & kOmitEmpty; }
    constexpr bool IsColumn() const { return !(flags & kNoColumn); }
    constexpr Field With(unsigned more) const {
        Field f = *this;
        f.flags |= more;
        return f;
    }
    constexpr Field OmitEmpty() const { return With(kOmitEmpty); }
    constexpr Field Hidden() const { return With(kNoJson); }
    constexpr Field NotStored() const { return With(kNoColumn); }
    constexpr Field Unbound() const { return With(kNoBind); }
    constexpr Field AsColumn(std::string_view column) const {
        Field f = *this;
        f.column_name = column;
        return f;
    }
    constexpr Field Decimal(uint8_t p, uint8_t s) const {
        Field f = *this;
        f.precision = p;
        f.scale = s;
        return f;
    }
    constexpr Field Bounded(int64_t magnitude) const {
        Field f = *this;
        f.bound = magnitude;
        return f;
    }
    constexpr Field Rounded() const { return With(kRounds); }
    constexpr bool Rounds() const { return flags & kRounds; }
    constexpr Field Chars(uint32_t n) const {
        Field f = *this;
        f.chars = n;
        return f;
    }
    // Sized as column `column` of record E, whose field table is the one place that says it.
    template <class E>
    consteval Field Fits(std::string_view column) const;
};

// The largest value of an integer column.
inline constexpr int64_t kIntegerColumn = 2147483647;

template <class T, class M>
constexpr Field<T, M> F(std::string_view json, std::string_view name, M T::*member, Rules rules = {}) {
    return Field<T, M>{json, name, member, rules};
}

template <class T>
concept HasContract = requires {
    Contract<T>::kFields;
};

// The size of column `column` of record E, as E's field table gives it.
template <class E>
consteval uint32_t ColumnChars(std::string_view column) {
    uint32_t n = 0;
    std::apply(
        [&](const auto&... c) { ((c.IsColumn() && c.Column() == column ? void(n = c.chars) : void()), ...); },
        Contract<E>::kFields);
    if (n == 0) rule_error::column_not_in_the_record_or_without_a_size();
    return n;
}

template <class T, class M>
template <class E>
consteval Field<T, M> Field<T, M>::Fits(std::string_view column) const {
    return Chars(ColumnChars<E>(column));
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

namespace detail {

std::string JsonKind(const Json& v);  // "string", "number", "object", ...
std::string TypeError(const Json& v, std::string_view type_name, std::string_view struct_name,
                      std::string_view field_path);
std::string NulError(std::string_view type_name, std::string_view struct_name, std::string_view field_path);
const Json* Lookup(const Json& object, std::string_view key);  // exact, then case-insensitive
inline constexpr size_t kMaxDepth = 512;
size_t NestingDepth(std::string_view text);  // deepest [ / { nesting outside strings
bool HasNul(const Json& v);                  // a NUL in any string or key
// Whether a number fits a decimal(precision, scale) column once rounded as the database rounds.
bool FitsDecimal(double v, int precision, int scale);
// Whether the number's value (its shortest decimal text: 1.500 is 1.5) has at most `scale` decimals.
bool HasAtMostDecimals(double v, int scale);
bool LongerThan(std::string_view s, size_t chars);  // in UTF-8 characters, as varchar counts
// A value its column cannot hold: the decoder's words for the member, then the column's limit.
std::string LimitError(const Json& v, std::string_view type_name, std::string_view struct_name,
                       std::string_view field_path, std::string_view limit);
std::string DecimalRange(int precision, int scale);  // "between -99999999.99 and 99999999.99"

template <class M>
std::string TypeName() {
    if constexpr (std::is_same_v<M, std::string>)
        return "string";
    else if constexpr (std::is_same_v<M, bool>)
        return "bool";
    else if constexpr (std::is_same_v<M, int>)
        return "int";
    else if constexpr (std::is_same_v<M, int64_t>)
        return "int64";
    else if constexpr (std::is_same_v<M, double>)
        return "float64";
    else if constexpr (std::is_same_v<M, Uuid>)
        return "uuid.UUID";
    else if constexpr (std::is_same_v<M, Json>)
        return "map[string]interface {}";
    else if constexpr (IsOptional<M>::value)
        return "*" + TypeName<typename M::value_type>();
    else if constexpr (IsVector<M>::value)
        return "[]" + TypeName<typename M::value_type>();
    else if constexpr (HasContract<M>)
        return std::string(Contract<M>::kName);
    else
        return "value";
}

// What binding reads of a body, so the parser keeps only that: the keys of a record, the elements
// of a list, whole objects for free-form members. Anything else is skipped as it is read, and a
// container where a scalar or another kind belongs is kept empty: its kind is all the error needs.
struct Shape {
    enum class Kind : uint8_t { Scalar, Record, List, Any };
    Kind kind = Kind::Scalar;
    std::string type_name;                                          // as decoder messages name it
    std::vector<std::pair<std::string_view, const Shape*>> fields;  // Record: JSON key -> shape
    const Shape* element = nullptr;                                 // List
};

template <class M>
const Shape& ShapeOf();

template <class M>
Shape MakeShape() {
    Shape s;
    if constexpr (IsOptional<M>::value) {
        return MakeShape<typename M::value_type>();
    } else if constexpr (std::is_same_v<M, Json>) {
        s.kind = Shape::Kind::Any;
    } else if constexpr (IsVector<M>::value) {
        s.kind = Shape::Kind::List;
        s.element = &ShapeOf<typename M::value_type>();
    } else if constexpr (HasContract<M>) {
        s.kind = Shape::Kind::Record;
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        using F = std::remove_cvref_t<decltype(field)>;
                        if (!(field.flags & kNoBind))
                            s.fields.emplace_back(field.json, &ShapeOf<typename F::Member>());
                    }(),
                    ...);
            },
            Contract<M>::kFields);
    }
    s.type_name = TypeName<M>();
    return s;
}

template <class M>
const Shape& ShapeOf() {
    static const Shape shape = MakeShape<M>();
    return shape;
}

// Builds the document a Shape asks for, as the parser reads the text (nlohmann's SAX interface).
// It also knows where the parser is when the parser refuses a number.
class Reader {
public:
    Reader(const Shape& root, std::string_view struct_name) : root_shape_(root), struct_name_(struct_name) {}

    bool null() { return Scalar(nullptr); }
    bool boolean(bool v) { return Scalar(v); }
    bool number_integer(Json::number_integer_t v) { return Scalar(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Scalar(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return Scalar(v); }
    bool string(Json::string_t& v) { return Scalar(std::move(v)); }
    bool binary(Json::binary_t&) { return Scalar(nullptr); }
    bool start_object(std::size_t) { return Open(true); }
    bool key(Json::string_t& k);
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e);

    Json& Document() { return root_; }
    // The parser's refusal, worded for the client; empty when it read the whole text.
    const std::string& Error() const { return error_; }

private:
    struct Frame {
        const Shape* shape;  // null: the whole container is skipped
        Json* value;
        bool drop;                    // kept, but empty: its children are skipped
        const Shape* next = nullptr;  // objects: the shape of the value after the last key
        std::string key;              // objects: the last key as sent
        std::string_view field;       // objects: the record field it names
    };
    const Shape* NextShape() const;
    bool Skipping() const;
    Json* Place(Json&& v);
    template <class V>
    bool Scalar(V&& v) {
        if (!Skipping()) Place(Json(std::forward<V>(v)));
        return true;
    }
    bool Open(bool object);
    bool Close() {
        stack_.pop_back();
        return true;
    }
    std::string Overflow(std::string_view parser_message) const;

    const Shape& root_shape_;
    std::string_view struct_name_;
    Json root_;
    std::vector<Frame> stack_;
    std::string error_;
};

struct Ctx {
    std::string_view struct_name;
    std::string path;    // json path for messages
    std::string error;   // first error wins
    bool limit = false;  // the error is a column's limit
};

template <class M>
void Decode(const Json& v, M& out, Ctx& ctx);

template <class T>
void DecodeContract(const Json& v, T& out, Ctx& ctx);

template <class M>
void Decode(const Json& v, M& out, Ctx& ctx) {
    auto fail = [&](std::string msg) {
        if (ctx.error.empty()) ctx.error = std::move(msg);
    };
    if (v.is_null()) {
        if constexpr (IsOptional<M>::value) out.reset();
        return;  // null leaves a plain value as it is
    }
    if constexpr (std::is_same_v<M, std::string>) {
        if (!v.is_string()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        // PostgreSQL text cannot hold NUL: it would store the text cut short.
        if (HasNul(v)) return fail(NulError(TypeName<M>(), ctx.struct_name, ctx.path));
        out = v.get<std::string>();
    } else if constexpr (std::is_same_v<M, bool>) {
        if (!v.is_boolean()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        out = v.get<bool>();
    } else if constexpr (std::is_same_v<M, int> || std::is_same_v<M, int64_t>) {
        if (!v.is_number_integer()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<M>::max()))
                return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
            out = static_cast<M>(u);
        } else {
            auto i = v.get<int64_t>();
            if (i < std::numeric_limits<M>::min() || i > std::numeric_limits<M>::max())
                return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
            out = static_cast<M>(i);
        }
    } else if constexpr (std::is_same_v<M, double>) {
        if (!v.is_number()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        out = v.get<double>();
    } else if constexpr (std::is_same_v<M, Uuid>) {
        if (!v.is_string()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        const auto& s = v.get_ref<const std::string&>();
        auto u = Uuid::Parse(s);
        if (!u) {
            size_t n = s.size();
            return fail(n == 32 || n == 36 || n == 38 || n == 45 ? std::string("invalid UUID format")
                                                                 : fmt::format("invalid UUID length: {}", n));
        }
        out = *u;
    } else if constexpr (std::is_same_v<M, Json>) {
        if (!v.is_object()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        if (HasNul(v)) return fail(NulError(TypeName<M>(), ctx.struct_name, ctx.path));  // nor can jsonb
        out = v;
    } else if constexpr (IsOptional<M>::value) {
        typename M::value_type inner{};
        if (out) inner = *out;
        Decode(v, inner, ctx);
        out = std::move(inner);
    } else if constexpr (IsVector<M>::value) {
        if (!v.is_array()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        out.clear();
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) Decode(v[i], out[i], ctx);
    } else if constexpr (std::is_same_v<M, TimePoint>) {
        return;  // timestamps are the server's to set, never a client's
    } else if constexpr (HasContract<M>) {
        if (!v.is_object()) return fail(TypeError(v, TypeName<M>(), ctx.struct_name, ctx.path));
        DecodeContract(v, out, ctx);
    } else {
        static_assert(sizeof(M) == 0, "unsupported contract member type");
    }
}

// A decoded value its column could not hold fails naming the field and the column's limit.
template <class F>
void CheckRange(const F& field, const Json& v, Ctx& ctx) {
    using M = typename F::Member;
    using V = typename std::conditional_t<IsOptional<M>::value, M, std::optional<M>>::value_type;
    if (!ctx.error.empty()) return;
    auto refuse = [&](std::string_view limit) {
        ctx.error = LimitError(v, TypeName<V>(), ctx.struct_name, ctx.path, limit);
        ctx.limit = true;
    };
    if constexpr (std::is_same_v<V, std::string>) {
        if (field.chars > 0 && v.is_string() && LongerThan(v.get_ref<const std::string&>(), field.chars))
            refuse(fmt::format("at most {} characters", field.chars));
    } else if constexpr (std::is_same_v<V, double>) {
        if (!v.is_number()) return;
        if (!FitsDecimal(v.get<double>(), field.precision, field.scale))
            return refuse(DecimalRange(field.precision, field.scale));
        if (!field.Rounds() && !HasAtMostDecimals(v.get<double>(), field.scale))
            refuse(fmt::format("at most {} decimal places", field.scale));
    } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (field.bound <= 0 || !v.is_number()) return;
        bool fits = v.is_number_unsigned()
                        ? v.get<uint64_t>() <= static_cast<uint64_t>(field.bound)
                        : v.get<int64_t>() >= -field.bound && v.get<int64_t>() <= field.bound;
        if (!fits) refuse(fmt::format("between {} and {}", -field.bound, field.bound));
    }
}

template <class T>
void DecodeContract(const Json& v, T& out, Ctx& ctx) {
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if (field.flags & kNoBind) return;
                    if (const Json* fv = Lookup(v, field.json)) {
                        std::string saved = ctx.path;
                        std::string_view saved_struct = ctx.struct_name;
                        ctx.path = ctx.path.empty() ? std::string(field.json)
                                                    : ctx.path + "." + std::string(field.json);
                        Decode(*fv, out.*(field.member), ctx);
                        CheckRange(field, *fv, ctx);
                        ctx.path = std::move(saved);
                        ctx.struct_name = saved_struct;
                    }
                }(),
                ...);
        },
        Contract<T>::kFields);
}

}  // namespace detail

// The tag of a refusal for a value beyond its column (too long, too large, too many decimals):
// routes that word a failed binding themselves still answer these with the binder's message,
// which names the field and the limit.
inline constexpr std::string_view kColumnLimitTag = "column_limit";

// Decodes a request body into a contract.
template <class T>
requires HasContract<T> Result<T> Bind(std::string_view body) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail("EOF");
    // Copying and writing JSON recurse, so absurd nesting is refused before it is parsed.
    if (detail::NestingDepth(body) > detail::kMaxDepth) return Fail("exceeded max depth");
    // Only what the contract reads is kept while parsing: a large value under an unknown key, or
    // of the wrong kind, costs no more than its text.
    detail::Reader reader(detail::ShapeOf<T>(), Contract<T>::kName);
    if (!Json::sax_parse(body, &reader))
        return Fail(reader.Error().empty() ? "invalid JSON" : reader.Error());
    Json& doc = reader.Document();
    T out{};
    detail::Ctx ctx{Contract<T>::kName, {}, {}};
    if (doc.is_null()) return out;  // a JSON null body sets nothing, as with any null value
    if (!doc.is_object()) {
        return Fail(fmt::format("json: cannot unmarshal {} into Go value of type {}", detail::JsonKind(doc),
                                Contract<T>::kName));
    }
    detail::DecodeContract(doc, out, ctx);
    if (!ctx.error.empty()) return Fail(Error(std::move(ctx.error), ctx.limit ? kColumnLimitTag : ""));
    return out;
}

// ---- struct rules

// Validates a contract against its rules; the error holds one line per failing field:
// "Key: 'Struct.Field' Error:Field validation for 'Field' failed on the 'tag' tag".
template <class T>
requires HasContract<T> Status ValidateStruct(const T& value);

struct RuleFailure {
    std::string key;    // Struct.Field[0].Inner
    std::string field;  // Field
    std::string tag;
};

namespace rules {

bool IsEmail(std::string_view s);
bool IsE164(std::string_view s);
size_t CharCount(std::string_view s);  // UTF-8 characters
bool OneOf(std::string_view value, std::span<const std::string_view> options);

// Checks of one scalar: returns true when it passes. `options` are a oneof rule's.
bool CheckString(const std::string& v, const Rule& r, std::span<const std::string_view> options);
bool CheckNumber(double v, bool is_integer, const Rule& r, std::span<const std::string_view> options);
bool CheckLength(size_t n, const Rule& r);  // min/max/len/gt/lt... for lists

template <class M>
bool IsZero(const M& v) {
    if constexpr (std::is_same_v<M, std::string>)
        return v.empty();
    else if constexpr (std::is_arithmetic_v<M>)
        return v == M{};
    else if constexpr (std::is_same_v<M, Uuid>)
        return v.IsNil();
    else if constexpr (std::is_same_v<M, Json>)
        return v.is_null();
    else if constexpr (IsOptional<M>::value)
        return !v.has_value();
    else if constexpr (IsVector<M>::value)
        return v.empty();
    else
        return false;
}

template <class T>
void ValidateInto(const T& value, const std::string& prefix, std::vector<RuleFailure>& out);

// Applies rules[from..] to v; `key` and `name` label failures.
// `present` marks a value reached through a given optional: it counts as set for omitempty and
// required even when it is the zero value (an explicit "" is still checked by the other rules).
template <class M>
void Apply(const M& v, const Rules& rs, size_t from, const std::string& key, std::string_view name,
           std::vector<RuleFailure>& out, bool present = false) {
    auto fail = [&](const Rule& r) {
        out.push_back(RuleFailure{key, std::string(name), std::string(r.Name())});
    };
    if constexpr (IsOptional<M>::value) {
        if (!v) {
            if (from >= rs.size()) return;
            if (rs[from].tag == Tag::kOmitEmpty) return;
            return fail(rs[from]);  // a nil pointer fails its first rule
        }
        return Apply(*v, rs, from, key, name, out, true);
    } else {
        for (size_t i = from; i < rs.size(); ++i) {
            const Rule& r = rs[i];
            if (r.tag == Tag::kOmitEmpty) {
                if (!present && IsZero(v)) return;
                continue;
            }
            if (r.tag == Tag::kRequired) {
                if (!present && IsZero(v)) return fail(r);
                continue;
            }
            if (r.tag == Tag::kDive) {
                if constexpr (IsVector<M>::value) {
                    for (size_t k = 0; k < v.size(); ++k) {
                        std::string ek = fmt::format("{}[{}]", key, k);
                        Apply(v[k], rs, i + 1, ek, fmt::format("{}[{}]", name, k), out);
                    }
                }
                return;
            }
            bool ok = true;
            if constexpr (std::is_same_v<M, std::string>)
                ok = CheckString(v, r, rs.Options(r));
            else if constexpr (std::is_same_v<M, bool>)
                ok = true;
            else if constexpr (std::is_arithmetic_v<M>)
                ok = CheckNumber(static_cast<double>(v), std::is_integral_v<M>, r, rs.Options(r));
            else if constexpr (IsVector<M>::value)
                ok = CheckLength(v.size(), r);
            else if constexpr (std::is_same_v<M, Json>)
                ok = CheckLength(v.is_object() ? v.size() : 0, r);
            if (!ok) return fail(r);
        }
        if constexpr (HasContract<M>) ValidateInto(v, key, out);
    }
}

template <class T>
void ValidateInto(const T& value, const std::string& prefix, std::vector<RuleFailure>& out) {
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    std::string key = prefix + "." + std::string(field.name);
                    if (field.rules.empty()) {
                        if constexpr (HasContract<std::remove_cvref_t<decltype(value.*(field.member))>>)
                            ValidateInto(value.*(field.member), key, out);
                        return;
                    }
                    Apply(value.*(field.member), field.rules, 0, key, field.name, out);
                }(),
                ...);
        },
        Contract<T>::kFields);
}

}  // namespace rules

template <class T>
std::vector<RuleFailure> StructRuleFailures(const T& value) {
    std::vector<RuleFailure> out;
    rules::ValidateInto(value, std::string(Contract<T>::kName), out);
    return out;
}

std::string FormatFailures(const std::vector<RuleFailure>& failures);

template <class T>
requires HasContract<T> Status ValidateStruct(const T& value) {
    auto failures = StructRuleFailures(value);
    if (failures.empty()) return {};
    return Fail(FormatFailures(failures));
}

}  // namespace pos::binding
