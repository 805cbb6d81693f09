#pragma once
// The API reference built into the binary: the OpenAPI document as JSON and the viewer bundle
// (api/embed.mjs writes their definitions at build time from api/openapi.yaml and the npm package).
#include <string_view>

namespace pos::api_reference {

struct Asset {
    std::string_view bytes;
    std::string_view etag;  // strong, quoted: a hash of the bytes
};

Asset Document();  // application/json
Asset Viewer();    // Redoc's standalone bundle, application/javascript

}  // namespace pos::api_reference
