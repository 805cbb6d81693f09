/*
 * Renders a laid-out receipt as a standalone HTML page and builds the content security policy to
 * serve with it. Both functions call Style with the document's width, because the policy admits
 * the inline style by its hash.
 */
#include "util/html.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "receipt/layout.hpp"

namespace pos::receipt {
namespace {

// The page's one style: the receipt as wide as the paper's columns on screen, and printed on a
// page of the paper's size with the same columns.
std::string Style(int width) {
    // The 32 columns are PaperWidth's answer for 58mm paper. Less the margins, 48mm hold 32
    // columns and 72mm hold 48, which is 1.5mm a column either way, so one print font size fits
    // both.
    const bool narrow = width == 32;
    return fmt::format(
        "body{{margin:0;padding:1rem;background:#fff;color:#000}}"
        ".receipt{{font-family:\"DejaVu Sans Mono\",Menlo,Consolas,monospace;font-size:13px;"
        "line-height:1.3;width:{0}ch;margin:0 auto}}"
        ".receipt div{{white-space:pre;overflow:hidden;min-height:1.3em}}"
        ".c{{text-align:center}}.b{{font-weight:bold}}"
        "@media print{{@page{{size:{1} auto;margin:0 {2}}}body{{padding:0}}"
        ".receipt{{width:{0}ch;font-size:2.5mm;margin:0}}}}",
        width, narrow ? "58mm" : "80mm", narrow ? "5mm" : "4mm");
}

}  // namespace

std::string Html(const Document& d, std::string_view title) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    out += util::HtmlEscape(title);
    // The style must sit between its tags exactly as Style returns it; one added space or newline
    // changes the hash, and the browser drops the style.
    out += "</title><style>" + Style(d.width) + "</style></head><body><main class=\"receipt\">\n";
    for (const auto& l : d.lines) {
        const bool centre = l.align == Align::Centre;
        out += "<div";
        if (centre || l.bold)
            out += fmt::format(" class=\"{}\"", centre && l.bold ? "c b" : centre ? "c" : "b");
        out += '>';
        // Lines are already wrapped, and alignment is left to the class.
        out += util::HtmlEscape(l.text);
        out += "</div>\n";
    }
    out += "</main></body></html>\n";
    return out;
}

std::string HtmlPolicy(const Document& d) {
    const std::string style = Style(d.width);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(style.data(), style.size(), digest, &len, EVP_sha256(), nullptr);
    // Base64 turns 3 bytes into 4 characters, plus a closing NUL. A SHA-256 digest of 32 bytes
    // gives 44 characters, and n leaves the NUL out.
    unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
    return fmt::format(
        "default-src 'none'; style-src 'sha256-{}'; base-uri 'none'; form-action 'none'; frame-ancestors "
        "'self'",
        std::string_view(reinterpret_cast<const char*>(b64), static_cast<size_t>(n)));
}

}  // namespace pos::receipt
