#include "handler/api_reference_handler.hpp"

#include <fmt/format.h>

namespace pos::handler {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The bundle changes only with the build, and its URL carries its hash: cached for good. The
// document and the page are revalidated each time (a 304 costs nothing), so a redeploy shows at once.
constexpr std::string_view kRevalidate = "no-cache";
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";

void Serve(http::Context& c, api_reference::Asset asset, std::string_view type, std::string_view cache) {
    c.SetHeader("Content-Type", std::string(type));
    c.SetHeader("ETag", std::string(asset.etag));
    c.SetHeader("Cache-Control", std::string(cache));
    c.SetHeader("X-Content-Type-Options", "nosniff");
    if (NoneMatchHits(c.Header("If-None-Match"), asset.etag)) {
        c.Status(304);
        return;
    }
    c.Write(200, std::string(asset.bytes));
}

}  // namespace

bool NoneMatchHits(std::string_view header, std::string_view etag) {
    for (;;) {
        auto comma = header.find(',');
        auto item = Trim(header.substr(0, comma));
        if (item == "*") return true;
        if (item.starts_with("W/")) item.remove_prefix(2);
        if (!item.empty() && item == etag) return true;
        if (comma == std::string_view::npos) return false;
        header.remove_prefix(comma + 1);
    }
}

ApiReferenceHandler::ApiReferenceHandler() {
    // Relative URLs, so the page also works behind a proxy that mounts the server under a prefix.
    std::string_view tag = api_reference::Viewer().etag;
    if (tag.size() >= 2) tag = tag.substr(1, tag.size() - 2);
    page_ = fmt::format(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>API reference</title>
<style>body {{ margin: 0; }}</style>
</head>
<body>
<div id="reference"></div>
<script src="{}?v={}"></script>
</body>
</html>
)",
                        kViewerPath.substr(1), tag);
}

void ApiReferenceHandler::Document(http::Context& c) const {
    Serve(c, api_reference::Document(), "application/json", kRevalidate);
}

void ApiReferenceHandler::Viewer(http::Context& c) const {
    Serve(c, api_reference::Viewer(), "application/javascript; charset=utf-8", kImmutable);
}

void ApiReferenceHandler::Page(http::Context& c) const {
    c.SetHeader("Content-Type", "text/html; charset=utf-8");
    c.SetHeader("Cache-Control", std::string(kRevalidate));
    c.SetHeader("X-Content-Type-Options", "nosniff");
    // The browser itself refuses anything from elsewhere. Redoc injects its styles, compiles its
    // schema checks (eval) and runs its search in a worker made from a blob.
    c.SetHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
                "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; worker-src 'self' blob:; "
                "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    c.Write(200, page_);
}

}  // namespace pos::handler
