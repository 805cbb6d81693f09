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
#include <concepts>
#include <optional>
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

// How a field takes part beyond binding and rules: JSON writing and the record's table columns.
enum FieldFlags : unsigned {
    kPlain = 0,
    kOmitEmpty = 1u << 0,  // left out of written JSON when unset or empty
    kNoJson = 1u << 1,     // never written to JSON (hidden columns)
    kNoColumn = 1u << 2,   // not a column of the record's table (derived or wire-only)
    kNoBind = 1u << 3,     // never read from a request body
};

template <class T, class M>
struct Field {
    using Record = T;
    using Member = M;
    std::string_view json;
    std::string_view name;  // the field's name in struct-rule messages
    M T::*member;
    std::string_view rules;
    unsigned flags = kPlain;
    std::string_view column_name = {};  // empty: the JSON key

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
};

template <class T, class M>
constexpr Field<T, M> F(std::string_view json, std::string_view name, M T::*member, std::string_view rules = {}) {
    return Field<T, M>{json, name, member, rules};
}

template <class T>
concept HasContract = requires { Contract<T>::kFields; };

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
const Json* Lookup(const Json& object, std::string_view key);  // exact, then case-insensitive
inline constexpr size_t kMaxDepth = 512;
size_t NestingDepth(std::string_view text);  // deepest [ / { nesting outside strings

template <class M>
std::string TypeName() {
    if constexpr (std::is_same_v<M, std::string>) return "string";
    else if constexpr (std::is_same_v<M, bool>) return "bool";
    else if constexpr (std::is_same_v<M, int>) return "int";
    else if constexpr (std::is_same_v<M, int64_t>) return "int64";
    else if constexpr (std::is_same_v<M, double>) return "float64";
    else if constexpr (std::is_same_v<M, Uuid>) return "uuid.UUID";
    else if constexpr (std::is_same_v<M, Json>) return "map[string]interface {}";
    else if constexpr (IsOptional<M>::value) return "*" + TypeName<typename M::value_type>();
    else if constexpr (IsVector<M>::value) return "[]" + TypeName<typename M::value_type>();
    else if constexpr (HasContract<M>) return std::string(Contract<M>::kName);
    else return "value";
}

struct Ctx {
    std::string_view struct_name;
    std::string path;   // json path for messages
    std::string error;  // first error wins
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
                        ctx.path = ctx.path.empty() ? std::string(field.json) : ctx.path + "." + std::string(field.json);
                        Decode(*fv, out.*(field.member), ctx);
                        ctx.path = std::move(saved);
                        ctx.struct_name = saved_struct;
                    }
                }(),
                ...);
        },
        Contract<T>::kFields);
}

}  // namespace detail

// Decodes a request body into a contract.
template <class T>
    requires HasContract<T>
Result<T> Bind(std::string_view body) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail("EOF");
    // Copying and writing JSON recurse, so absurd nesting is refused before it is parsed.
    if (detail::NestingDepth(body) > detail::kMaxDepth) return Fail("exceeded max depth");
    Json doc = Json::parse(body, nullptr, false);
    if (doc.is_discarded()) {
        // Re-parse to obtain the parser's own description of the fault.
        try {
            Json again = Json::parse(body);
            (void)again;
        } catch (const Json::parse_error& e) {
            std::string msg = e.what();
            auto pos = msg.find("] ");
            if (pos != std::string::npos) msg = msg.substr(pos + 2);
            // The parser quotes the text it last read, which may be a password: never repeat it.
            if (auto quote = msg.find("; last read:"); quote != std::string::npos) msg.resize(quote);
            return Fail(msg);
        }
        return Fail("invalid JSON");
    }
    T out{};
    detail::Ctx ctx{Contract<T>::kName, {}, {}};
    if (doc.is_null()) return out;  // a JSON null body sets nothing, as with any null value
    if (!doc.is_object()) {
        return Fail(fmt::format("json: cannot unmarshal {} into Go value of type {}", detail::JsonKind(doc),
                                Contract<T>::kName));
    }
    detail::DecodeContract(doc, out, ctx);
    if (!ctx.error.empty()) return Fail(ctx.error);
    return out;
}

// ---- struct rules

// Validates a contract against its rules; the error holds one line per failing field:
// "Key: 'Struct.Field' Error:Field validation for 'Field' failed on the 'tag' tag".
template <class T>
    requires HasContract<T>
Status ValidateStruct(const T& value);

struct RuleFailure {
    std::string key;    // Struct.Field[0].Inner
    std::string field;  // Field
    std::string tag;
};

namespace rules {

struct Rule {
    std::string tag;
    std::string param;
};
std::vector<Rule> Parse(std::string_view rules);

bool IsEmail(std::string_view s);
bool IsE164(std::string_view s);
size_t CharCount(std::string_view s);  // UTF-8 characters
bool OneOf(std::string_view value, std::string_view options);

// Checks of one scalar: returns true when it passes.
bool CheckString(const std::string& v, const Rule& r);
bool CheckNumber(double v, bool is_integer, const Rule& r);
bool CheckLength(size_t n, const Rule& r);  // min/max/len/gt/lt... for lists

template <class M>
bool IsZero(const M& v) {
    if constexpr (std::is_same_v<M, std::string>) return v.empty();
    else if constexpr (std::is_arithmetic_v<M>) return v == M{};
    else if constexpr (std::is_same_v<M, Uuid>) return v.IsNil();
    else if constexpr (std::is_same_v<M, Json>) return v.is_null();
    else if constexpr (IsOptional<M>::value) return !v.has_value();
    else if constexpr (IsVector<M>::value) return v.empty();
    else return false;
}

template <class T>
void ValidateInto(const T& value, const std::string& prefix, std::vector<RuleFailure>& out);

// Applies rules[from..] to v; `key` and `name` label failures.
// `present` marks a value reached through a given optional: it counts as set for omitempty and
// required even when it is the zero value (an explicit "" is still checked by the other rules).
template <class M>
void Apply(const M& v, const std::vector<Rule>& rs, size_t from, const std::string& key, std::string_view name,
           std::vector<RuleFailure>& out, bool present = false) {
    auto fail = [&](const std::string& tag) { out.push_back(RuleFailure{key, std::string(name), tag}); };
    if constexpr (IsOptional<M>::value) {
        if (!v) {
            if (from >= rs.size()) return;
            if (rs[from].tag == "omitempty") return;
            return fail(rs[from].tag);  // a nil pointer fails its first rule
        }
        return Apply(*v, rs, from, key, name, out, true);
    } else {
        for (size_t i = from; i < rs.size(); ++i) {
            const Rule& r = rs[i];
            if (r.tag == "omitempty") {
                if (!present && IsZero(v)) return;
                continue;
            }
            if (r.tag == "required") {
                if (!present && IsZero(v)) return fail(r.tag);
                continue;
            }
            if (r.tag == "dive") {
                if constexpr (IsVector<M>::value) {
                    for (size_t k = 0; k < v.size(); ++k) {
                        std::string ek = fmt::format("{}[{}]", key, k);
                        Apply(v[k], rs, i + 1, ek, fmt::format("{}[{}]", name, k), out);
                    }
                }
                return;
            }
            bool ok = true;
            if constexpr (std::is_same_v<M, std::string>) ok = CheckString(v, r);
            else if constexpr (std::is_same_v<M, bool>) ok = true;
            else if constexpr (std::is_arithmetic_v<M>) ok = CheckNumber(static_cast<double>(v), std::is_integral_v<M>, r);
            else if constexpr (IsVector<M>::value) ok = CheckLength(v.size(), r);
            else if constexpr (std::is_same_v<M, Json>) ok = CheckLength(v.is_object() ? v.size() : 0, r);
            if (!ok) return fail(r.tag);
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
                    Apply(value.*(field.member), Parse(field.rules), 0, key, field.name, out);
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
    requires HasContract<T>
Status ValidateStruct(const T& value) {
    auto failures = StructRuleFailures(value);
    if (failures.empty()) return {};
    return Fail(FormatFailures(failures));
}

}  // namespace pos::binding
