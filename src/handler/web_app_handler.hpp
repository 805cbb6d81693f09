#pragma once
// The back-office and till web application, public like the API reference: GET /app/ (the page)
// and GET /app/<file> (its script and style sheet), all from the binary, under a policy that lets
// the browser run nothing inline and fetch nothing from elsewhere.
#include "http/context.hpp"

namespace pos::handler {

class WebAppHandler {
public:
    void Page(http::Context& c) const;
    void File(http::Context& c) const;

    static constexpr std::string_view kPolicy =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
        "connect-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors "
        "'none'";
};

}  // namespace pos::handler
