#pragma once
// Envelope writers shared by every handler family.
#include <string_view>

#include "contract/response.hpp"
#include "http/context.hpp"
#include "util/error.hpp"

namespace pos::util {

// 200 on success; otherwise the first error's code through HttpErrorMap (500 when unknown).
int StatusFor(const contract::Response& response);
void HandleResponse(http::Context& c, const contract::Response& response, std::string_view method_name);
void WriteResponse(http::Context& c, bool success, const OrderedJson& data,
                   const std::optional<std::vector<contract::ResponseError>>& errors, int status,
                   std::string_view method_name);
// The failed envelope with one error, as text: for answers written outside any handler.
std::string FailureBody(std::string_view code, std::string_view entity, std::string_view cause);
// Any JSON body with a status (payload-only families).
void WriteJson(http::Context& c, int status, const OrderedJson& body);
void WriteJson(http::Context& c, int status, const Json& body);

}  // namespace pos::util
