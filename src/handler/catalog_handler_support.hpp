#pragma once
// Reply helpers shared by the catalog handlers (categories, products, variants, inventory):
// request-check failures carry entity "request"; services hand back finished envelopes.
#include <optional>
#include <string>
#include <string_view>

#include "contract/response.hpp"
#include "http/context.hpp"
#include "util/response_writer.hpp"
#include "util/uuid.hpp"
#include "validator/validation.hpp"

namespace pos::handler::catalog {

inline const logger::ContextLogger& Log(http::Context& c) { return http::FromContext(c.values); }

// "<method> -> <text>" at error level, then the request-check envelope.
inline void RequestFailed(http::Context& c, std::string_view method, std::string_view log_text,
                          const pos::Error* cause, std::string_view code, std::string message) {
    Log(c).Errorf(cause, "{} -> {}", method, log_text);
    util::HandleResponse(c, contract::ErrorEnvelope(std::string(code), "request", std::move(message)), method);
}

inline void CheckFailed(http::Context& c, std::string_view method, const validator::ValidationError& v,
                        std::string_view log_text = "request validation failed") {
    RequestFailed(c, method, log_text, nullptr, v.code, v.message);
}

// A path identifier, or nullopt after answering 310 with `message`.
inline std::optional<Uuid> PathUuid(http::Context& c, std::string_view param, std::string_view method,
                                    std::string_view message) {
    auto id = Uuid::Parse(c.Param(param));
    if (!id) RequestFailed(c, method, message, nullptr, "310", std::string(message));
    return id;
}

// Passes the service's envelope on, logging its first error (or the success).
inline void Reply(http::Context& c, const contract::Response& response, std::string_view method,
                  std::string_view failure_text, std::string_view success_text) {
    if (response.HasErrors()) {
        pos::Error err(response.GetErrors()->front().GetCause());
        Log(c).Errorf(&err, "{} -> {}", method, failure_text);
        return util::HandleResponse(c, response, method);
    }
    Log(c).Infof("{} -> {}", method, success_text);
    if (!response.GetSuccess()) return util::HandleResponse(c, response, method);
    // The envelope HandleResponse writes, without copying the payload into it first.
    const OrderedJson& data = response.GetData();
    std::string body;
    if (data.is_binary()) body.reserve(data.get_binary().size() + 48);
    body += "{\"success\":true,\"data\":";
    json::DumpTo(body, data);
    body += ",\"errors\":null}";
    c.Write(200, std::move(body));
}

}  // namespace pos::handler::catalog
