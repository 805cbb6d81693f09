#pragma once
// The web application built into the binary: its page, script and style sheet (web/build.mjs
// writes their definitions at build time from web/src).
#include <span>
#include <string_view>

namespace pos::web_app {

struct Asset {
    std::string_view path;  // under /app/, e.g. "app.js"
    std::string_view type;  // Content-Type
    std::string_view bytes;
    std::string_view etag;  // strong, quoted: a hash of the bytes
};

std::span<const Asset> Assets();

}  // namespace pos::web_app
