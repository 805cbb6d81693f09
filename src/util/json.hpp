#pragma once
// JSON text the way our clients expect it: records keep declared key order (ordered_json),
// free-form objects have sorted keys (json), <, > and & are escaped, numbers are written in
// their shortest form (100, not 100.0).
#include <charconv>
#include <chrono>
#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "util/json_fwd.hpp"
#include "util/uuid.hpp"

namespace pos {

namespace binding {
template <class T>
struct Contract;  // a record's field table (util/binding.hpp)
}

namespace json {

std::string Dump(const Json& value);
std::string Dump(const OrderedJson& value);
void DumpTo(std::string& out, const OrderedJson& value);  // appended to out
void AppendString(std::string& out, std::string_view s);  // quoted and escaped
void AppendNumber(std::string& out, double d);

// RFC 3339 in UTC with the fractional part trimmed of trailing zeros.
std::string FormatTime(TimePoint t);
void AppendTime(std::string& out, TimePoint t);  // FormatTime's text, quoted
// Same, rendered in the server's local zone (offset instead of Z unless the zone is UTC).
std::string FormatTimeLocal(TimePoint t);
TimePoint Now();

inline OrderedJson Value(const Uuid& u) { return u.String(); }
inline OrderedJson Value(TimePoint t) { return FormatTime(t); }
template <class T>
requires(std::is_arithmetic_v<T> || std::is_convertible_v<T, std::string_view>) OrderedJson
    Value(const T& v) {
    return v;
}
template <class T>
OrderedJson Value(const std::optional<T>& v) {
    if (!v) return nullptr;
    return Value(*v);
}

// JSON text that is already written, carried inside a value tree and copied out verbatim by
// Dump. Replies built with Writer travel through the envelope this way.
OrderedJson Raw(std::string_view text);

// Writes JSON straight into a buffer, for replies built from records: no value tree, no
// per-node allocation. Values come out exactly as Dump writes the equivalent tree.
// Keys are code literals and are written unescaped.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    Writer& BeginObject() {
        Sep();
        out_ += '{';
        comma_ = false;
        return *this;
    }
    Writer& EndObject() {
        out_ += '}';
        comma_ = true;
        return *this;
    }
    Writer& BeginArray() {
        Sep();
        out_ += '[';
        comma_ = false;
        return *this;
    }
    Writer& EndArray() {
        out_ += ']';
        comma_ = true;
        return *this;
    }
    Writer& Key(std::string_view key) {
        Sep();
        out_ += '"';
        out_ += key;
        out_ += "\":";
        comma_ = false;
        return *this;
    }
    template <class T>
    Writer& Field(std::string_view key, const T& value) {
        Key(key);
        return Value(value);
    }

    Writer& Null() {
        Sep();
        out_ += "null";
        return *this;
    }
    Writer& Value(std::nullptr_t) { return Null(); }
    Writer& Value(bool b) {
        Sep();
        out_ += b ? "true" : "false";
        return *this;
    }
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Writer& Value(I i) {
        Sep();
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        out_.append(buf, r.ptr);
        return *this;
    }
    Writer& Value(double d) {
        Sep();
        AppendNumber(out_, d);
        return *this;
    }
    Writer& Value(std::string_view s) {
        Sep();
        AppendString(out_, s);
        return *this;
    }
    Writer& Value(const std::string& s) { return Value(std::string_view(s)); }
    Writer& Value(const char* s) { return Value(std::string_view(s)); }
    Writer& Value(const Uuid& u) {
        Sep();
        char buf[38];
        buf[0] = buf[37] = '"';
        u.Format(buf + 1);
        out_.append(buf, sizeof buf);
        return *this;
    }
    Writer& Value(TimePoint t) {
        Sep();
        AppendTime(out_, t);
        return *this;
    }
    Writer& Value(const Json& j);
    Writer& Value(const OrderedJson& j);
    template <class T>
    Writer& Value(const std::optional<T>& v) {
        return v ? Value(*v) : Null();
    }
    template <class T>
    requires requires(const T& t, Writer& w) { t.WriteJson(w); }
    Writer& Value(const T& record) {
        record.WriteJson(*this);
        return *this;
    }
    template <class T>
    Writer& Value(const std::vector<T>& items) {
        BeginArray();
        for (const auto& item : items) Value(item);
        return EndArray();
    }
    // A record with a field table and no WriteJson of its own: its JSON fields in table order.
    template <class T>
    requires(
        requires { binding::Contract<T>::kFields; } &&
        !requires(const T& t, Writer& w) { t.WriteJson(w); }) Writer& Value(const T& record) {
        BeginObject();
        std::apply([&](const auto&... field) { (WriteField(field, record), ...); },
                   binding::Contract<T>::kFields);
        return EndObject();
    }

private:
    template <class Field, class T>
    void WriteField(const Field& field, const T& record) {
        if (!field.InJson()) return;
        const auto& v = record.*(field.member);
        if (field.OmitsEmpty() && IsEmpty(v)) return;
        Key(field.json);
        Value(v);
    }
    template <class V>
    static bool IsEmpty(const V& v) {
        if constexpr (requires { v.has_value(); })
            return !v.has_value();
        else if constexpr (std::is_same_v<V, Json> || std::is_same_v<V, OrderedJson>)
            return v.empty();
        else if constexpr (std::is_arithmetic_v<V>)
            return v == V{};
        else if constexpr (std::is_same_v<V, Uuid>)
            return v.IsNil();
        else if constexpr (requires { v.empty(); })
            return v.empty();
        else
            return false;
    }

    void Sep() {
        if (comma_) out_ += ',';
        comma_ = true;
    }

    std::string& out_;
    bool comma_ = false;
};

// The calling thread's scratch buffer, empty; it keeps its capacity, so a reply grows to its
// size once per thread rather than once per request. Nested use gets a buffer of its own.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string& Buffer() { return *buffer_; }

private:
    std::string* buffer_;
    std::string own_;
    bool shared_;
};

// A record's JSON as a value for the envelope, written once.
template <class T>
OrderedJson RawOf(const T& record) {
    Scratch scratch;
    Writer w(scratch.Buffer());
    w.Value(record);
    return Raw(scratch.Buffer());
}

}  // namespace json
}  // namespace pos
