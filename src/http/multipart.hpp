#pragma once
// A streaming multipart/form-data reader with hard memory bounds. The body may arrive in any
// number of pieces; the reader keeps no more than one part's header block, the kept content of
// the parts (bounded by Limits) and a few state bytes. A piece fed in one call whose part content
// lies in it contiguously is kept as a view into it, not copied: the caller keeps such input alive
// as long as it reads the parts. Standard library only, so the fuzz target builds it alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pos::http::multipart {

struct Limits {
    size_t max_header_bytes = 16 * 1024;  // one part's header block
    size_t max_parts = 100;
    // Content kept over all parts. A file part beyond it is still measured, not kept; a plain
    // field beyond it fails the body.
    size_t max_kept_bytes = 10 * 1024 * 1024;
    size_t max_field_bytes = 1024 * 1024;      // one plain field's value
    size_t max_file_bytes = 10 * 1024 * 1024;  // one file part's kept content; the rest is measured
};

struct Part {
    std::string name;                     // the form field
    std::optional<std::string> filename;  // set and non-empty for a file part, as sent
    std::string content_type;             // the part's Content-Type, empty when it has none
    uint64_t size = 0;                    // every content byte, kept or not

    // The kept content: all of it unless Truncated().
    std::string_view Data() const { return owned_ ? std::string_view(store_) : view_; }
    bool Truncated() const { return Data().size() < size; }

private:
    friend class Reader;
    std::string_view view_;
    std::string store_;
    bool owned_ = false;
};

class Reader {
public:
    // `boundary` as given in the Content-Type's boundary parameter.
    Reader(std::string_view boundary, Limits limits = {});

    // Feeds the next bytes, copying what is kept. False once the body is malformed or over a
    // limit (see Error()).
    bool Feed(std::string_view chunk);
    // The same for input that outlives the parts read from it: content lying in it is viewed.
    bool FeedStable(std::string_view chunk);
    // The body has ended. False unless the closing delimiter was seen and nothing failed.
    bool Finish();

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // What was read; not meant for use once the body has failed.
    const std::vector<Part>& Parts() const { return parts_; }
    std::vector<Part> TakeParts() { return std::move(parts_); }

private:
    enum class State { Preamble, AfterDelimiter, Dash, Padding, LineFeed, Headers, Content, Done };

    bool Push(std::string_view in, bool stable);
    bool Fail(std::string reason);
    // Scans for the delimiter from `in`, handing content before it to the current part (or
    // dropping it in the preamble). Returns the bytes used; sets found_ when the delimiter ended.
    size_t ScanContent(std::string_view in, bool stable);
    // `stable`: the bytes outlive the parts, so they may be viewed rather than copied.
    bool Emit(std::string_view bytes, bool stable);
    bool HeadersDone();

    std::string delimiter_;  // "\r\n--" + boundary
    Limits limits_;
    State state_ = State::Preamble;
    size_t matched_ = 2;  // delimiter bytes matched so far; the body's start counts as a line break
    bool found_ = false;
    std::string headers_;
    size_t kept_ = 0;
    bool skip_ = false;  // the current part has no field name: read past, keep nothing
    size_t skipped_ = 0;
    std::vector<Part> parts_;
    std::string error_;
};

// The boundary of a "multipart/form-data; boundary=..." Content-Type, or nullopt with `reason`.
std::optional<std::string> FormBoundary(std::string_view content_type, std::string& reason);

// A whole multipart/form-data body already in memory. Parts view into `body`.
struct Form {
    std::vector<Part> parts;
    // The first plain (non-file) field of that name.
    std::optional<std::string_view> Value(std::string_view name) const;
    // The first file part of that name.
    const Part* File(std::string_view name) const;
};
// nullopt with `reason` when the Content-Type or the body is refused.
std::optional<Form> ParseForm(std::string_view content_type, std::string_view body, std::string& reason,
                              Limits limits = {});

// The last element of a client path ("a/b/c.png" -> "c.png"), both separators honoured.
std::string BaseName(std::string_view path);

}  // namespace pos::http::multipart
