#pragma once
// Replies of the handlers whose services hand back a finished envelope (organizations, outlets).
#include <string>
#include <string_view>

#include "contract/response.hpp"
#include "http/context.hpp"
#include "util/response_writer.hpp"

namespace pos::handler::envelope {

// A request-check failure: entity "request", status through the code table.
inline void RequestFailed(http::Context& c, std::string_view code, std::string cause, std::string_view method) {
    util::HandleResponse(c, contract::ErrorEnvelope(std::string(code), "request", std::move(cause)), method);
}

// Logs "<handler>::<method> -> <failure>" with the first error attached (or the success), then
// writes the service's envelope.
inline void Answer(http::Context& c, std::string_view handler, const contract::Response& r,
                   std::string_view method, std::string_view failure) {
    const auto& log = http::FromContext(c.values);
    if (r.HasErrors()) {
        Error first(r.GetErrors()->front().Error());
        log.Errorf(first, "{}::{} -> {}", handler, method, failure);
    } else {
        log.Infof("{}::{} -> Success", handler, method);
    }
    util::HandleResponse(c, r, fmt::format("{}::{}", handler, method));
}

}  // namespace pos::handler::envelope
