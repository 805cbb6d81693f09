/*
 * Feeds multipart bodies to a push parser and compares the parts it yields, or the reason it gives
 * for refusing. A Reader takes the body through one or more Feed calls or through FeedStable, then
 * Finish decides whether the closing delimiter was reached; only after that are the parts read.
 * ParseForm covers the same ground in one call, from a content type and a whole body to a form
 * queried by field name. Describe flattens parts to one string, so that results of different
 * feedings can be compared whole.
 */
#include "http/multipart.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace pos::http::multipart;

namespace {

constexpr const char* kType = "multipart/form-data; boundary=XyZ";

// File content with delimiter look-alikes: a bare CR, a shorter boundary.
std::string GoodBody() {
    // The second delimiter line has trailing spaces, which are allowed. The file content opens
    // with a line break and "--Xy ", which matches the delimiter up to its last letter, so the
    // parser must give back bytes it had held as a possible delimiter. The line break before a
    // real delimiter belongs to the delimiter, which leaves 20 bytes of content. Preamble and
    // epilogue are dropped.
    return "preamble to skip\r\n"
           "--XyZ\r\n"
           "Content-Disposition: form-data; name=\"file_type\"\r\n\r\n"
           "image\r\n"
           "--XyZ  \r\n"
           "Content-Disposition: form-data; name=\"file\"; filename=\"dir/a b.png\"\r\n"
           "Content-Type: image/png\r\n\r\n"
           "\r\n--Xy almost\r\r\ntail\r\n"
           "--XyZ\r\n"
           "Content-Disposition: form-data; name=\"is_public\"\r\n\r\n"
           "false\r\n"
           "--XyZ--\r\nepilogue";
}

// A part with a file name is written as name<filename|type|size>=data; and a plain field as
// name=data;. The size comes from the part's own count rather than from its data, so a
// disagreement between the two shows up.
std::string Describe(const std::vector<Part>& parts) {
    std::string out;
    for (const auto& p : parts) {
        out += p.name;
        if (p.filename) out += "<" + *p.filename + "|" + p.content_type + "|" + std::to_string(p.size) + ">";
        out += "=" + std::string(p.Data()) + ";";
    }
    return out;
}

}  // namespace

// A delimiter, a header or a line break may be cut anywhere when a body arrives in pieces. The
// whole body gives the reference result, itself pinned to a literal, and each two-piece split must
// reproduce it.
TEST(MultipartReaderTest, AnySplitOfTheBodyReadsTheSameAsTheWhole) {
    const std::string body = GoodBody();
    Reader whole("XyZ");
    ASSERT_TRUE(whole.FeedStable(body));
    ASSERT_TRUE(whole.Finish()) << whole.Error();
    const std::string expected = Describe(whole.Parts());
    EXPECT_EQ(expected,
              "file_type=image;file<dir/a b.png|image/png|20>=\r\n--Xy almost\r\r\ntail;"
              "is_public=false;");

    // The bounds include 0 and the full length, so an empty first piece and an empty last piece
    // are tried too.
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        Reader r("XyZ");
        // The pieces are temporaries gone by the end of each statement, so the parts read later
        // can't be views into them.
        ASSERT_TRUE(r.Feed(std::string(body.substr(0, cut))));
        ASSERT_TRUE(r.Feed(std::string(body.substr(cut))));
        ASSERT_TRUE(r.Finish()) << cut << ": " << r.Error();
        EXPECT_EQ(Describe(r.Parts()), expected) << "cut at " << cut;
    }
    Reader bytes("XyZ");
    // Single bytes force the parser to carry its state across many calls in the middle of one
    // delimiter, which no two-piece split does.
    for (char c : body) ASSERT_TRUE(bytes.Feed(std::string(1, c)));
    ASSERT_TRUE(bytes.Finish());
    EXPECT_EQ(Describe(bytes.Parts()), expected);
}

TEST(MultipartReaderTest, WholeBodyIsViewedNotCopied) {
    const std::string body = GoodBody();
    std::string reason;
    auto form = ParseForm(kType, body, reason);
    ASSERT_TRUE(form) << reason;
    const Part* file = form->File("file");
    ASSERT_NE(file, nullptr);
    // Both ends of the data must lie within the caller's body, which a copy on the heap would not.
    // The form therefore depends on the body staying alive and unchanged.
    EXPECT_GE(file->Data().data(), body.data());
    EXPECT_LE(file->Data().data() + file->Data().size(), body.data() + body.size());
    EXPECT_EQ(form->Value("file_type"), "image");
    EXPECT_EQ(form->Value("file"), std::nullopt);  // a file part is not a plain value
    EXPECT_EQ(form->File("file_type"), nullptr);
}

// The cases differ in where parsing stops. After the boundary only padding, a line break or two
// dashes may follow, so "--XyZ-x" fails on its second dash. A first header line that starts with a
// space has no earlier line to continue, and the bad disposition never closes its quote. A body
// that simply stops, even in the middle of a delimiter, is reported as ended too soon.
TEST(MultipartReaderTest, RefusesMalformedBodiesWithTheirReason) {
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
    } cases[] = {
        {"empty", "", "unexpected end of body"},
        {"no closing delimiter", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv",
         "unexpected end of body"},
        {"delimiter followed by text", "--XyZjunk\r\n\r\n--XyZ--", "malformed delimiter line"},
        {"single dash close", "--XyZ-x", "malformed delimiter line"},
        {"CR without LF", "--XyZ\rX", "malformed delimiter line"},
        {"header without colon", "--XyZ\r\nno colon here\r\n\r\nv\r\n--XyZ--", "malformed part header"},
        {"folded first header", "--XyZ\r\n folded\r\n\r\nv\r\n--XyZ--", "malformed part header"},
        {"bad disposition", "--XyZ\r\nContent-Disposition: form-data; name=\"a\r\n\r\nv\r\n--XyZ--",
         "malformed Content-Disposition"},
        {"content ends in a partial delimiter", "--XyZ\r\n\r\nv\r\n--Xy", "unexpected end of body"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(ParseForm(kType, c.body, reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

// Files and fields are limited differently: a file over the allowance is cut short and still
// accepted, while a field over its limit fails the whole body.
TEST(MultipartReaderTest, KeepsNoMoreThanItsLimits) {
    Limits limits;
    limits.max_kept_bytes = 10;
    limits.max_field_bytes = 4;
    limits.max_header_bytes = 64;
    limits.max_parts = 3;
    auto part = [](std::string headers, std::string content) {
        return "--B\r\n" + headers + "\r\n\r\n" + content + "\r\n";
    };
    // The file name is what makes the part a file, so its content falls under max_kept_bytes and
    // not under the field limit of 4.
    auto file = [&](std::string content) {
        return part("Content-Disposition: form-data; name=\"file\"; filename=\"f\"", content);
    };

    // A file over the allowance is measured in full and kept as far as it goes.
    for (bool stable : {true, false}) {
        // Of 25 bytes, 10 are kept while size still says 25. The result is the same for a stable
        // body, where a view of all 25 bytes would have cost no memory.
        Reader r("B", limits);
        std::string body = file(std::string(25, 'x')) + "--B--";
        ASSERT_TRUE(stable ? r.FeedStable(body) : r.Feed(body));
        ASSERT_TRUE(r.Finish());
        ASSERT_EQ(r.Parts().size(), 1u);
        EXPECT_EQ(r.Parts()[0].size, 25u);
        EXPECT_EQ(r.Parts()[0].Data(), std::string(10, 'x'));
        EXPECT_TRUE(r.Parts()[0].Truncated());
    }

    // A header block of exactly the limit is read, and one byte more refused, however the body
    // arrives: whole, or a byte at a time.
    const std::string disposition = "Content-Disposition: form-data; name=\"a\"";
    for (size_t extra : {0u, 1u}) {
        // The 8 covers the five characters that open the x parameter, its closing quote and the
        // line break that ends the header. With a disposition of 40 characters the filler is 64 -
        // 40 - 8 = 16, or 17 for the refused case. The blank line after the headers isn't counted
        // towards the limit.
        std::string headers = disposition + "; x=\"" +
                              std::string(limits.max_header_bytes + extra - disposition.size() - 8, 'h') +
                              "\"";
        ASSERT_EQ(headers.size() + 2, limits.max_header_bytes + extra);
        std::string body = part(headers, "1") + "--B--";
        for (bool bytewise : {false, true}) {
            Reader r("B", limits);
            bool ok = true;
            if (bytewise) {
                // Feeding stops at the first refusal, so the error printed below is the one that
                // caused it.
                for (size_t i = 0; ok && i < body.size(); ++i) ok = r.Feed(body.substr(i, 1));
            } else {
                ok = r.Feed(body);
            }
            ok = ok && r.Finish();
            EXPECT_EQ(ok, extra == 0) << "extra " << extra << " bytewise " << bytewise << ": " << r.Error();
        }
    }

    // Each body breaks one limit only. The field has 5 bytes against 4 but stays under the 10 kept
    // bytes, and the four files hold one byte each, so only their number, 4 against 3, can be
    // refused.
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
    } cases[] = {
        {"field over its limit", part("Content-Disposition: form-data; name=\"a\"", "12345") + "--B--",
         "field too large"},
        {"header block over its limit", part("X-Long: " + std::string(80, 'h'), "v") + "--B--",
         "part header too large"},
        {"too many parts", file("1") + file("2") + file("3") + file("4") + "--B--", "too many parts"},
    };
    for (const auto& c : cases) {
        Reader r("B", limits);
        bool ok = r.Feed(c.body) && r.Finish();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(r.Error().find(c.reason), std::string::npos) << c.name << ": " << r.Error();
    }
}

// The media type is matched without regard to case, and a quoted boundary may hold a space or a
// colon. "boundary=" with nothing after it makes the header itself malformed, whereas an empty
// quoted value parses and then counts as no boundary, hence the two different reasons.
TEST(MultipartReaderTest, ReadsContentTypesAndDispositions) {
    struct Case {
        const char* content_type;
        const char* boundary;  // nullptr: refused with `reason`
        const char* reason;
    } types[] = {
        {"multipart/form-data; boundary=abc", "abc", ""},
        {"Multipart/Form-Data; charset=utf-8; boundary=\"a b:c\"", "a b:c", ""},
        {"application/json", nullptr, "isn't multipart/form-data"},
        {"", nullptr, "isn't multipart/form-data"},
        {"multipart/form-data", nullptr, "no multipart boundary"},
        {"multipart/form-data; boundary=", nullptr, "isn't multipart/form-data"},
        {"multipart/form-data; boundary=\"\"", nullptr, "no multipart boundary"},
    };
    for (const auto& c : types) {
        std::string reason;
        auto b = FormBoundary(c.content_type, reason);
        if (c.boundary) {
            EXPECT_EQ(b, c.boundary) << c.content_type;
        } else {
            EXPECT_FALSE(b) << c.content_type;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.content_type << ": " << reason;
        }
    }

    // The extended form filename* is percent-decoded to UTF-8, so %C3%AF becomes the two bytes of
    // ï. A part that isn't form-data or has no name is left out without failing the body.
    struct Disposition {
        const char* header;
        const char* described;  // what the part reads as; "" when it is skipped
    } dispositions[] = {
        {"form-data; name=\"f\"; filename=\"a \\\"q\\\".txt\"", "f<a \"q\".txt||1>=v;"},
        {"form-data; name=f; filename*=UTF-8''na%C3%AFve%20x.txt", "f<na\xC3\xAFve x.txt||1>=v;"},
        {"form-data; name=\"f\"; filename=\"\"", "f=v;"},  // an empty file name is a plain field
        {"attachment; name=\"f\"", ""},
        {"form-data; filename=\"x\"", ""},
    };
    for (const auto& d : dispositions) {
        std::string body = std::string("--B\r\nContent-Disposition: ") + d.header + "\r\n\r\nv\r\n--B--";
        Reader r("B");
        ASSERT_TRUE(r.Feed(body) && r.Finish()) << d.header << ": " << r.Error();
        EXPECT_EQ(Describe(r.Parts()), d.described) << d.header;
    }
}

// Only the forward slash separates, so a Windows path comes back whole. A trailing slash is
// dropped first, a lone slash stays, and an empty name becomes a dot.
TEST(MultipartReaderTest, BaseNameKeepsTheLastPathElement) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a.png", "a.png"}, {"dir/sub/a b.png", "a b.png"},  {"dir/", "dir"}, {"/", "/"},
                 {"", "."},          {"C:\\x\\y.png", "C:\\x\\y.png"}};
    for (const auto& c : cases) EXPECT_EQ(BaseName(c.in), c.out) << c.in;
}
