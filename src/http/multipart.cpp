/*
 * Parses multipart/form-data bodies, whole or in pieces cut at any byte. FormBoundary takes the
 * boundary from the Content-Type, and Reader::Push drives a state machine: ScanContent looks for
 * the next delimiter and passes content to Emit, the delimiter line is read byte by byte, and
 * HeadersDone turns a header block into a part or marks it skipped. The first error is kept and
 * stops all further reading. Call Finish after the last piece and take the parts only when it
 * succeeds; ParseForm does this for a body already in memory.
 */
#include "http/multipart.hpp"

#include <algorithm>

namespace pos::http::multipart {
namespace {

constexpr size_t kMaxBoundary = 70;

// Folds ASCII letters only, so the result doesn't depend on the process locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IEq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Rejects blanks, control bytes, non-ASCII and the listed separators. '*', '%' and the single
// quote pass, which lets filename*=UTF-8''a%20b be read unquoted.
bool TokenChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7f) return false;
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 5987 ext-value: charset'language'percent-encoded. Only UTF-8 and US-ASCII are taken.
std::optional<std::string> DecodeExtValue(std::string_view v) {
    auto q1 = v.find('\'');
    if (q1 == std::string_view::npos) return std::nullopt;
    auto q2 = v.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) return std::nullopt;
    auto charset = v.substr(0, q1);
    if (!IEq(charset, "utf-8") && !IEq(charset, "us-ascii")) return std::nullopt;
    std::string out;
    for (size_t i = q2 + 1; i < v.size(); ++i) {
        if (v[i] != '%') {
            out.push_back(v[i]);
            continue;
        }
        // Both hex digits must be present: "%4" at the end is refused. In "%20" the digits give 2
        // * 16 + 0 = 32, a space.
        if (i + 2 >= v.size()) return std::nullopt;
        int hi = HexValue(v[i + 1]), lo = HexValue(v[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

struct MediaType {
    std::string type;                                         // lower case
    std::vector<std::pair<std::string, std::string>> params;  // keys lower case

    const std::string* Param(std::string_view key) const {
        for (const auto& [k, v] : params)
            if (k == key) return &v;
        return nullptr;
    }
};

// "type; key=value; key="quoted"" with RFC 5987 "key*=" values decoded in place of plain ones.
std::optional<MediaType> ParseMediaType(std::string_view text) {
    MediaType mt;
    auto semi = text.find(';');
    for (char c : Trim(text.substr(0, semi))) mt.type.push_back(Lower(c));
    if (mt.type.empty()) return std::nullopt;
    std::string_view rest = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    std::vector<std::pair<std::string, std::string>> extended;
    for (;;) {
        rest = Trim(rest);
        if (rest.empty()) break;
        size_t k = 0;
        while (k < rest.size() && TokenChar(rest[k])) ++k;
        // The '=' must follow the key directly; "name =x" is refused.
        if (k == 0 || k >= rest.size() || rest[k] != '=') return std::nullopt;
        std::string key;
        for (char c : rest.substr(0, k)) key.push_back(Lower(c));
        rest.remove_prefix(k + 1);
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            size_t i = 1;
            bool closed = false;
            for (; i < rest.size(); ++i) {
                // A backslash makes the next character literal, so \" puts a quote into the value
                // instead of ending it.
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    value.push_back(rest[++i]);
                } else if (rest[i] == '"') {
                    closed = true;
                    break;
                } else {
                    value.push_back(rest[i]);
                }
            }
            if (!closed) return std::nullopt;
            rest.remove_prefix(i + 1);
        } else {
            // An unquoted value ends at the first non-token character. With boundary=a/b the value
            // is "a", and the leftover "/b" then fails the check for ';', so such a boundary has
            // to be quoted.
            size_t v = 0;
            while (v < rest.size() && TokenChar(rest[v])) ++v;
            if (v == 0) return std::nullopt;
            value.assign(rest.substr(0, v));
            rest.remove_prefix(v);
        }
        rest = Trim(rest);
        if (!rest.empty()) {
            if (rest.front() != ';') return std::nullopt;
            rest.remove_prefix(1);
        }
        if (key.size() > 1 && key.back() == '*') {
            key.pop_back();
            // An extended value that can't be decoded is dropped without failing the header, so a
            // plain value of the same key still serves.
            if (auto decoded = DecodeExtValue(value))
                extended.emplace_back(std::move(key), std::move(*decoded));
            continue;
        }
        // The first plain value of a key wins. This also keeps the keys in params unique.
        if (!mt.Param(key)) mt.params.emplace_back(std::move(key), std::move(value));
    }
    // Applied after all parameters are read, so an extended value wins wherever it stood. Since
    // keys are unique, ext.second is moved out at most once; of several extended values for a key,
    // the last stays.
    for (auto& ext : extended) {
        bool replaced = false;
        for (auto& param : mt.params) {
            if (param.first != ext.first) continue;
            param.second = std::move(ext.second);
            replaced = true;
        }
        if (!replaced) mt.params.push_back(std::move(ext));
    }
    return mt;
}

// Barring CR keeps the delimiter's leading CR its only one, which ScanContent relies on when it
// gives up a partial match.
bool ValidBoundary(std::string_view b) {
    if (b.empty() || b.size() > kMaxBoundary) return false;
    for (char c : b)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

}  // namespace

Reader::Reader(std::string_view boundary, Limits limits) : limits_(limits) {
    if (!ValidBoundary(boundary)) {
        error_ = "multipart: invalid boundary";
        return;
    }
    // The line break before the dashes belongs to the delimiter, so it doesn't end up in the
    // part's content.
    delimiter_ = "\r\n--";
    delimiter_.append(boundary);
}

// Keeps the first reason and returns false, so callers can fail and return in one statement.
bool Reader::Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
    return false;
}

// Adds content to the newest part; bytes outside a part or in a skipped one are dropped. A field
// over its limit is an error, while a file is cut short and its size still counts everything. With
// a file limit of 10 and two pieces of 8 bytes, 8 and then 2 are kept, and size is 16.
bool Reader::Emit(std::string_view bytes, bool stable) {
    if (bytes.empty() || state_ != State::Content || skip_) return true;
    Part& p = parts_.back();
    const uint64_t before = p.size;
    p.size += bytes.size();
    // Can't wrap: what is added to kept_ below never exceeds this room.
    size_t room = limits_.max_kept_bytes - kept_;
    if (!p.filename) {
        if (p.size > limits_.max_field_bytes || bytes.size() > room)
            return Fail("multipart: field too large");
    } else if (p.Data().size() < before) {
        // Less data than counted bytes means a cut was made earlier. Adding more now would leave a
        // gap in the middle of the file.
        return true;  // already cut short: only measured from here on
    } else {
        room = std::min(room, limits_.max_file_bytes - std::min(limits_.max_file_bytes, p.Data().size()));
    }
    std::string_view keep = bytes.substr(0, std::min(bytes.size(), room));
    if (keep.empty()) return true;
    // Stable bytes outlive the call, so a part can point at them without copying as long as each
    // piece starts where the last ended. Otherwise the part moves to its own storage and stays
    // there.
    if (!p.owned_ && stable && (p.view_.empty() || p.view_.data() + p.view_.size() == keep.data())) {
        p.view_ = p.view_.empty() ? keep : std::string_view(p.view_.data(), p.view_.size() + keep.size());
    } else {
        if (!p.owned_) {
            p.store_.assign(p.view_);
            p.view_ = {};
            p.owned_ = true;
        }
        p.store_.append(keep);
    }
    kept_ += keep.size();
    return true;
}

// Returns how many bytes of the input were used and sets found_ when a delimiter was completed.
// With boundary AB, the piece "x\r\n-" emits "x" and sets matched_ to 3; a following "-AB"
// completes the delimiter, whereas "y" releases the three held bytes as content. A return of 0
// means Emit failed, so check Failed() before using the count.
size_t Reader::ScanContent(std::string_view in, bool stable) {
    const std::string_view d = delimiter_;
    found_ = false;
    size_t start = 0;
    if (matched_ > 0) {
        size_t take = std::min(d.size() - matched_, in.size());
        if (in.substr(0, take) == d.substr(matched_, take)) {
            matched_ += take;
            if (matched_ == d.size()) {
                matched_ = 0;
                found_ = true;
            }
            return take;
        }
        // What looked like the start of a delimiter was content. The delimiter has no second
        // CR, so no later match can begin inside the bytes held back.
        if (!Emit(d.substr(0, matched_), false)) return 0;
        matched_ = 0;
    }
    size_t i = start;
    for (;;) {
        size_t pos = in.find('\r', i);
        if (pos == std::string_view::npos) {
            Emit(in.substr(start), stable);
            return in.size();
        }
        // Near the end of the input only the part that fits is compared; a match there may still
        // turn out to be content.
        size_t cmp = std::min(in.size() - pos, d.size());
        if (in.compare(pos, cmp, d, 0, cmp) == 0) {
            if (!Emit(in.substr(start, pos - start), stable)) return 0;
            if (cmp == d.size()) {
                found_ = true;
                return pos + cmp;
            }
            matched_ = cmp;  // held back until the next piece tells
            return in.size();
        }
        // A CR that starts no delimiter stays content: start doesn't move, so the bytes go out in
        // one run.
        i = pos + 1;
    }
}

// Expects headers_ to hold one block including its blank line. Adds a part and clears skip_, or
// counts the part as skipped.
bool Reader::HeadersDone() {
    // Skipped parts count too, so a body can't get past the limit with parts that are no form
    // fields.
    if (parts_.size() + skipped_ >= limits_.max_parts) return Fail("multipart: too many parts");
    std::string_view block(headers_);
    block.remove_suffix(2);  // the blank line
    Part part;
    std::optional<std::string> disposition;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> fields;
    while (!block.empty()) {
        auto eol = block.find("\r\n");
        std::string_view line = block.substr(0, eol);
        block = eol == std::string_view::npos ? std::string_view{} : block.substr(eol + 2);
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (fields.empty()) return Fail("multipart: malformed part header");
            fields.back().second.push_back(' ');
            fields.back().second.append(Trim(line));  // a folded line continues the one before
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Fail("multipart: malformed part header");
        std::string_view name = line.substr(0, colon);
        for (char c : name)
            if (!TokenChar(c)) return Fail("multipart: malformed part header");
        fields.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
    }
    // The first Content-Disposition and the first non-empty Content-Type count; repeats are
    // ignored.
    for (const auto& [name, value] : fields) {
        if (IEq(name, "Content-Disposition") && !disposition) disposition = value;
        if (IEq(name, "Content-Type") && content_type.empty()) content_type = value;
    }
    // Skipping holds until a form-data name is found. Otherwise Emit would add this part's content
    // to the part before it.
    skip_ = true;
    if (disposition) {
        auto mt = ParseMediaType(*disposition);
        if (!mt) return Fail("multipart: malformed Content-Disposition");
        const std::string* field = mt->Param("name");
        if (mt->type == "form-data" && field && !field->empty()) {
            part.name = *field;
            // An empty filename counts as none, so the part becomes a plain field under the field
            // limit. A given name is stored as sent, including any directories.
            if (const std::string* fn = mt->Param("filename"); fn && !fn->empty()) part.filename = *fn;
            part.content_type = std::move(content_type);
            parts_.push_back(std::move(part));
            skip_ = false;
        }
    }
    if (skip_) ++skipped_;  // no form field: read past it
    return true;
}

bool Reader::Feed(std::string_view chunk) { return Push(chunk, false); }
bool Reader::FeedStable(std::string_view chunk) { return Push(chunk, true); }

// Each step consumes input and keeps its progress in members, so a piece may end anywhere, even
// between the CR and LF of a delimiter line.
bool Reader::Push(std::string_view in, bool stable) {
    while (!in.empty()) {
        if (Failed()) return false;
        switch (state_) {
            case State::Preamble:
            case State::Content: {
                size_t used = ScanContent(in, stable);
                if (Failed()) return false;
                in.remove_prefix(used);
                if (found_) state_ = State::AfterDelimiter;
                break;
            }
            case State::AfterDelimiter:
            case State::Padding: {
                char c = in.front();
                in.remove_prefix(1);
                // Only a dash directly after the boundary can begin the closing "--"; after
                // padding it is an error. So is any other byte, such as the C in "--ABC" when the
                // boundary is AB.
                if (c == '-' && state_ == State::AfterDelimiter) {
                    state_ = State::Dash;
                } else if (c == ' ' || c == '\t') {
                    state_ = State::Padding;
                } else if (c == '\r') {
                    state_ = State::LineFeed;
                } else {
                    return Fail("multipart: malformed delimiter line");
                }
                break;
            }
            case State::Dash:
                if (in.front() != '-') return Fail("multipart: malformed delimiter line");
                in.remove_prefix(1);
                state_ = State::Done;
                break;
            case State::LineFeed:
                if (in.front() != '\n') return Fail("multipart: malformed delimiter line");
                in.remove_prefix(1);
                headers_.clear();
                state_ = State::Headers;
                break;
            case State::Headers: {
                const size_t before = headers_.size();
                // A block still open holds at most max + 1 bytes, as more would have failed below,
                // so room is at least 3 and the loop moves on.
                const size_t room = limits_.max_header_bytes + 4 - before;
                headers_.append(in.substr(0, std::min(in.size(), room)));
                size_t end = std::string::npos;
                if (headers_.size() >= 2 && headers_[0] == '\r' && headers_[1] == '\n') {
                    end = 2;  // no header lines at all
                } else if (auto p = headers_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
                           p != std::string::npos) {
                    end = p + 4;
                }
                // A block within the limit ends by byte max + 2: only once that many bytes are
                // here without its end is it too large, however the body was cut into pieces.
                if (end == std::string::npos) {
                    if (headers_.size() >= limits_.max_header_bytes + 2)
                        return Fail("multipart: part header too large");
                    in.remove_prefix(headers_.size() - before);
                    break;
                }
                if (end > limits_.max_header_bytes + 2) return Fail("multipart: part header too large");
                // Bytes copied beyond the block's end are content. They stay in the input, and the
                // resize cuts them from headers_.
                in.remove_prefix(end - before);
                headers_.resize(end);
                // Must run before the state turns to Content, as Emit needs the new part or skip_
                // in place.
                if (!HeadersDone()) return false;
                headers_.clear();
                headers_.shrink_to_fit();
                state_ = State::Content;
                break;
            }
            case State::Done:
                return true;  // the epilogue is ignored
        }
    }
    // Makes an empty piece report an earlier failure too, including a bad boundary given to the
    // constructor.
    return !Failed();
}

bool Reader::Finish() {
    if (Failed()) return false;
    // Only the closing "--" leads to Done, so an empty body or one cut off after a complete part
    // is refused.
    if (state_ != State::Done) return Fail("multipart: unexpected end of body");
    return true;
}

// Sets reason only on failure. The type is matched in any letter case, but the boundary keeps its
// case because the body is compared byte for byte.
std::optional<std::string> FormBoundary(std::string_view content_type, std::string& reason) {
    auto mt = ParseMediaType(content_type);
    if (!mt || mt->type != "multipart/form-data") {
        reason = "request Content-Type isn't multipart/form-data";
        return std::nullopt;
    }
    const std::string* b = mt->Param("boundary");
    if (!b || b->empty()) {
        reason = "no multipart boundary param in Content-Type";
        return std::nullopt;
    }
    if (!ValidBoundary(*b)) {
        reason = "multipart: invalid boundary";
        return std::nullopt;
    }
    return *b;
}

// The first field of that name wins, and files are passed over. nullopt means absent; a field sent
// empty gives an empty view.
std::optional<std::string_view> Form::Value(std::string_view name) const {
    for (const auto& p : parts)
        if (!p.filename && p.name == name) return p.Data();
    return std::nullopt;
}

// The pointer refers into parts, so it is valid only while the form lives and parts isn't changed.
const Part* Form::File(std::string_view name) const {
    for (const auto& p : parts)
        if (p.filename && p.name == name) return &p;
    return nullptr;
}

std::optional<Form> ParseForm(std::string_view content_type, std::string_view body, std::string& reason,
                              Limits limits) {
    auto boundary = FormBoundary(content_type, reason);
    if (!boundary) return std::nullopt;
    Reader reader(*boundary, limits);
    // Parts may point straight into body, so the caller must keep it alive and unchanged as long
    // as the form is used.
    if (!reader.FeedStable(body) || !reader.Finish()) {
        reason = reader.Error();
        return std::nullopt;
    }
    Form form;
    form.parts = reader.TakeParts();
    return form;
}

std::string BaseName(std::string_view path) {
    // As a POSIX path: trailing slashes go, then everything up to the last slash.
    if (path.empty()) return ".";
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Slashes alone were reduced to one above; without this return the cut below would leave an
    // empty name. Otherwise "/a/b/" gives "b". A backslash is no separator.
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return std::string(path);
}

}  // namespace pos::http::multipart
