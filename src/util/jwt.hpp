#pragma once
// Compact JWS with the HMAC family (HS256/384/512).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace pos::util::jwt {

std::string Base64UrlEncode(std::string_view data);
std::optional<std::string> Base64UrlDecode(std::string_view text);

// Signs header.payload with the named algorithm ("HS256", "HS384", "HS512").
Result<std::string> Sign(const OrderedJson& payload, std::string_view secret, std::string_view alg = "HS256");

// Verifies a token: only HMAC algorithms get the key ("unexpected signing method: %v" otherwise),
// then the signature, then exp (required) and nbf against `now` (seconds since 1970). Returns the
// payload.
Result<Json> Verify(std::string_view token, std::string_view secret, double now);

// The time claims of a payload Verify accepted, and the check Verify makes of them.
struct Window {
    std::optional<double> exp, nbf;
};
Window WindowOf(const Json& payload);
Status CheckWindow(const Window& w, double now);
double NowSeconds();

}  // namespace pos::util::jwt
