/*
 * Builds failure bodies as JSON text, filling ordered objects so that keys come out in the order
 * they are assigned; the functions share no state and leave the response's status and headers to
 * the caller.
 */
#include "http/legacy_body.hpp"

#include "constants/error_codes.hpp"

namespace pos::http {

std::string EnvelopeFailure(std::string_view code, std::string_view entity, std::string_view cause) {
    OrderedJson error = OrderedJson::object();
    error["code"] = code;
    error["entity"] = entity;
    error["cause"] = cause;
    OrderedJson body = OrderedJson::object();
    body["success"] = false;
    body["data"] = nullptr;
    body["errors"] = OrderedJson::array();
    body["errors"].push_back(std::move(error));
    return json::Dump(body);
}

int EnvelopeStatus(std::string_view code) { return constants::HttpErrorMap(code).value_or(500); }

std::string PayloadFailure(std::string_view error, std::string_view message, const Json& details,
                           int status) {
    OrderedJson body = OrderedJson::object();
    body["error"] = error;
    body["message"] = message;
    // An empty object or array is dropped like null, so details of `{}` yield no `details` key.
    if (!details.is_null() && !details.empty()) body["details"] = details;
    body["code"] = status;
    return json::Dump(body);
}

}  // namespace pos::http
