#pragma once
// One request through an engine's routes and middleware, without a server.
#include <string>

#include "http/engine.hpp"

namespace pos::testing {

inline http::Response Serve(const http::Engine& e, std::string method, std::string target,
                            http::HeaderList headers = {}) {
    http::Request req;
    req.method = std::move(method);
    req.target = target;
    const auto q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.raw_query = target.substr(q + 1);
    req.headers = std::move(headers);
    http::Response res;
    e.Serve(req, res);
    return res;
}

}  // namespace pos::testing
