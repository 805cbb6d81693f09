#pragma once
// The API reference, public: GET /openapi.json (the document), GET /docs (Redoc over it) and the
// viewer's script, all from the binary itself, so the page makes no request beyond this server.
#include <string>
#include <string_view>

#include "http/context.hpp"
#include "util/api_reference.hpp"

namespace pos::handler {

class ApiReferenceHandler {
public:
    ApiReferenceHandler();

    void Document(http::Context& c) const;
    void Page(http::Context& c) const;
    void Viewer(http::Context& c) const;

    // The page's path of the viewer script; its query names the bundle, so it can be cached for good.
    static constexpr std::string_view kViewerPath = "/docs/redoc.standalone.js";

private:
    std::string page_;
};

// Whether an If-None-Match value names `etag` (weak comparison, as for GET; "*" matches anything).
bool NoneMatchHits(std::string_view if_none_match, std::string_view etag);

}  // namespace pos::handler
