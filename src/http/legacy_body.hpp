#pragma once
// The failure bodies of the default API version, as text. Handlers reach them through
// handler::Answer; the guards and the server's own refusals write them directly.
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace pos::http {

// {"success":false,"data":null,"errors":[{"code","entity","cause"}]}
std::string EnvelopeFailure(std::string_view code, std::string_view entity, std::string_view cause);
// The envelope's status for an error code: the request checks' numeric codes 400, others 500.
int EnvelopeStatus(std::string_view code);
// {"error","message","details","code"}; details omitted when null or empty, code = the status.
std::string PayloadFailure(std::string_view error, std::string_view message, const Json& details, int status);

}  // namespace pos::http
