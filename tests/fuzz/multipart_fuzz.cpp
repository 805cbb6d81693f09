// libFuzzer target for the multipart reader. The input's first line is the Content-Type, the
// rest the body. The body is read whole (viewed) and again in pieces (copied) whose sizes come
// from the first byte; both readings must agree, and nothing kept may pass the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/multipart.hpp"

using namespace pos::http::multipart;

namespace {

std::string Describe(const Reader& r) {
    // After a failure the parts read so far are not meant to be used.
    if (r.Failed()) return "failed:" + r.Error();
    std::string out = "ok";
    for (const auto& p : r.Parts()) {
        out += '|';
        out += p.name;
        if (p.filename) out += "<" + *p.filename + ">" + p.content_type;
        out += std::to_string(p.size) + ":";
        out += p.Data();
    }
    return out;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto eol = in.find('\n');
    if (eol == std::string_view::npos) return 0;
    std::string reason;
    auto boundary = FormBoundary(in.substr(0, eol), reason);
    if (!boundary) {
        Check(!reason.empty());
        return 0;
    }
    const std::string body(in.substr(eol + 1));

    Limits limits;
    limits.max_header_bytes = 256;
    limits.max_parts = 8;
    limits.max_kept_bytes = 512;
    limits.max_field_bytes = 128;
    limits.max_file_bytes = 300;

    Reader whole(*boundary, limits);
    whole.FeedStable(body);
    whole.Finish();

    Reader pieces(*boundary, limits);
    const size_t step = 1 + (size > 0 ? data[0] % 17 : 0);
    for (size_t at = 0; at < body.size(); at += step) {
        // A fresh copy each time: the reader must not keep views into copied input.
        std::string chunk = body.substr(at, step);
        if (!pieces.Feed(chunk)) break;
    }
    pieces.Finish();

    Check(Describe(whole) == Describe(pieces));
    size_t kept = 0;
    for (const auto& p : pieces.Parts()) {
        Check(p.Data().size() <= p.size);
        if (!p.filename && !pieces.Failed()) Check(p.size <= limits.max_field_bytes);
        if (p.filename) Check(p.Data().size() <= limits.max_file_bytes);
        kept += p.Data().size();
    }
    Check(kept <= limits.max_kept_bytes);
    Check(pieces.Parts().size() <= limits.max_parts);
    return 0;
}
