/*
 * Converts metadata between its stored JSON text and an in-memory object. Reading turns a column
 * into a StoredValue, which Decode first gives to a small strict reader and, if that gives up or
 * finds no object, to the general parser. Only the general parser's outcome is turned into an
 * error, so the fast reader may refuse valid input but must never accept what the general parser
 * would reject or read differently. SQL NULL and a JSON null both become an empty object. Writing
 * simply dumps the value as text.
 */
#include "entities/metadata.hpp"

#include <charconv>

namespace pos::entities {
namespace {

// A strict reader for the JSON text PostgreSQL hands back, building the same value the
// general parser would. Anything it does not expect (bad syntax, invalid UTF-8, deep
// nesting) makes it give up, and the general parser then decides, errors included.
class StoredJsonReader {
public:
    // Keeps pointers into text without copying it, so the text must outlive the reader.
    explicit StoredJsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Good for one call per reader, since p_ moves forward and is not reset. Anything but
    // whitespace after the value, as in "{} x", counts as failure.
    std::optional<Json> Read() {
        Json v;
        if (!Value(v, 0)) return std::nullopt;
        Skip();
        if (p_ != end_) return std::nullopt;
        return v;
    }

private:
    // Bounds the recursion of Value, Object and Array. The outermost container has depth 1, so 64
    // nested levels are read here and a 65th goes to the general parser.
    static constexpr int kMaxDepth = 64;

    void Skip() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
    }
    // Compares the remaining length first, so a text cut short, such as "tru", is not read past
    // its end.
    bool Literal(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // Picks the reader by the first character after whitespace. On failure out may already hold a
    // partial value, which is harmless because every caller passes the failure up and Read drops
    // the result.
    bool Value(Json& out, int depth) {
        Skip();
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return Object(out, depth + 1);
            case '[':
                return Array(out, depth + 1);
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                out = true;
                return Literal("true");
            case 'f':
                out = false;
                return Literal("false");
            case 'n':
                out = nullptr;
                return Literal("null");
            default:
                return Number(out);
        }
    }

    bool Object(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;
        out = Json::object();
        // Works on the underlying map directly; out has to be made an object first, since get_ptr
        // gives null for another type.
        auto& obj = *out.get_ptr<Json::object_t*>();
        Skip();
        // The empty object is handled before the loop, because the loop insists on a key. That
        // also rejects a trailing comma: after "," only a quote may follow.
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            Skip();
            if (p_ == end_ || *p_ != '"') return false;
            std::string key;
            if (!String(key)) return false;
            Skip();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            Json v;
            // Passes depth on unchanged; Value adds one only when it enters another container.
            if (!Value(v, depth)) return false;
            obj[std::move(key)] = std::move(v);  // a repeated key keeps its last value
            Skip();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            return false;
        }
    }

    bool Array(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;
        out = Json::array();
        auto& arr = *out.get_ptr<Json::array_t*>();
        Skip();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            Json v;
            // Also what rejects "[1,]": after the comma, "]" falls through to Number, which finds
            // no digit.
            if (!Value(v, depth)) return false;
            arr.push_back(std::move(v));
            Skip();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            return false;
        }
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool Hex4(uint32_t& cp) {
        if (end_ - p_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            int h = Hex(p_[i]);
            if (h < 0) return false;
            cp = cp << 4 | static_cast<uint32_t>(h);
        }
        p_ += 4;
        return true;
    }
    // Appends a code point as one to four UTF-8 bytes. For 0xE9 the second branch gives 0xC0 | 3 =
    // 0xC3 and 0x80 | 0x29 = 0xA9. Surrogates must be resolved by the caller, as they would be
    // encoded here without complaint.
    static void PutUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | cp >> 6);
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | cp >> 12);
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | cp >> 18);
            s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Only plain ASCII and escapes; any other byte goes to the general parser, which also
    // checks UTF-8.
    bool String(std::string& s) {
        // Steps over the opening quote, which both callers have already seen.
        ++p_;
        for (;;) {
            const char* run = p_;
            while (p_ != end_) {
                auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            // Copies the whole run of ordinary characters at once, and must do so before the
            // character that ended the run is looked at.
            s.append(run, p_);
            if (p_ == end_) return false;
            char c = *p_++;
            if (c == '"') return true;
            // Reached by a raw control character, a byte from 0x80 up, or a backslash that ends
            // the text.
            if (c != '\\' || p_ == end_) return false;
            switch (*p_++) {
                case '"':
                    s += '"';
                    break;
                case '\\':
                    s += '\\';
                    break;
                case '/':
                    s += '/';
                    break;
                case 'b':
                    s += '\b';
                    break;
                case 'f':
                    s += '\f';
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'u': {
                    uint32_t cp;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    PutUtf8(s, cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; integers that fit are kept as integers
    // (unsigned when not negative), everything else is a double.
    bool Number(Json& out) {
        const char* start = p_;
        auto digits = [&] {
            const char* d = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            return p_ > d;
        };
        bool negative = p_ != end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        // A leading zero ends the integer part, so "012" stops after 0 and the caller then fails
        // on the 1.
        if (*p_ == '0') {
            ++p_;
        } else if (!digits()) {
            return false;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            integral = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            integral = false;
        }
        // Signed and unsigned are parsed apart because from_chars takes no minus sign for an
        // unsigned type. An integer too large for 64 bits falls through to double:
        // 18446744073709551615 stays exact, 18446744073709551616 does not remain an integer.
        if (integral) {
            if (negative) {
                int64_t i;
                auto r = std::from_chars(start, p_, i);
                if (r.ec == std::errc() && r.ptr == p_) {
                    out = i;
                    return true;
                }
            } else {
                uint64_t u;
                auto r = std::from_chars(start, p_, u);
                if (r.ec == std::errc() && r.ptr == p_) {
                    out = u;
                    return true;
                }
            }
        }
        double d;
        auto r = std::from_chars(start, p_, d);
        // A number outside double's range, such as 1e999, is left to the general parser.
        if (r.ec != std::errc() || r.ptr != p_) return false;
        out = d;
        return true;
    }

    const char* p_;
    const char* end_;
};

// Gives an object or an error, never another JSON type. Alternatives of StoredValue other than
// text and monostate are refused.
Result<Json> Decode(const StoredValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return Json::object();
    if (!std::holds_alternative<std::string_view>(value)) return Fail("type assertion to []byte failed");
    auto text = std::get<std::string_view>(value);
    // A null or an array read successfully is still parsed again below, so those cases are decided
    // in one place. The move avoids copying the object out of the optional.
    if (auto fast = StoredJsonReader(text).Read(); fast && fast->is_object()) return std::move(*fast);
    // The last argument turns exceptions off; bad input comes back as a discarded value, which has
    // to be tested before the type checks.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return Fail("invalid character in stored JSON");
    if (j.is_null()) return Json::object();
    if (!j.is_object())
        return Fail(fmt::format("json: cannot unmarshal {} into Go value of type entities.Metadata",
                                j.is_array()    ? "array"
                                : j.is_string() ? "string"
                                                : "value"));
    return j;
}

StoredValue FromRow(const db::Row& row, int col) {
    // NULL is told apart from text here, because empty text is not valid JSON and would make
    // Decode fail.
    if (row.IsNull(col)) return std::monostate{};
    return row.Text(col);
}

}  // namespace

Result<Metadata> ScanMetadata(const StoredValue& value) { return Decode(value); }
Result<Metadata> ScanMetadata(const db::Row& row, int col) { return Decode(FromRow(row, col)); }

// Does not check the type: a stored array, string, number or boolean would be refused by
// ScanMetadata when read back, so pass an object or null.
db::Param MetadataParam(const Json& value) { return db::Param{json::Dump(value)}; }

}  // namespace pos::entities
