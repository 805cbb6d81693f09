#include "handler/web_app_handler.hpp"

#include "handler/api_reference_handler.hpp"
#include "util/web_app.hpp"

namespace pos::handler {

namespace {

// The page is revalidated each time (a 304 costs nothing), so a redeploy shows at once; the page
// names its script and style sheet by their hashes, so those are cached for good.
constexpr std::string_view kRevalidate = "no-cache";
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";

const web_app::Asset* Find(std::string_view path) {
    for (const auto& a : web_app::Assets())
        if (a.path == path) return &a;
    return nullptr;
}

void Serve(http::Context& c, const web_app::Asset& asset, std::string_view cache) {
    c.SetHeader("Content-Type", std::string(asset.type));
    c.SetHeader("ETag", std::string(asset.etag));
    c.SetHeader("Cache-Control", std::string(cache));
    c.SetHeader("X-Content-Type-Options", "nosniff");
    c.SetHeader("Referrer-Policy", "no-referrer");
    c.SetHeader("Content-Security-Policy", std::string(WebAppHandler::kPolicy));
    if (NoneMatchHits(c.Header("If-None-Match"), asset.etag)) {
        c.Status(304);
        return;
    }
    c.Write(200, std::string(asset.bytes));
}

}  // namespace

void WebAppHandler::Page(http::Context& c) const {
    if (const auto* page = Find("index.html")) Serve(c, *page, kRevalidate);
}

void WebAppHandler::File(http::Context& c) const {
    const std::string_view name = c.Param("file");
    const auto* asset = name == "index.html" ? nullptr : Find(name);
    if (!asset) {
        c.SetHeader("Content-Type", "text/plain; charset=utf-8");
        c.Write(404, "not found\n");
        return;
    }
    Serve(c, *asset, kImmutable);
}

}  // namespace pos::handler
