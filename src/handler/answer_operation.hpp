#pragma once
// The codes the Operation family (orders, payments, receipts, reports) answers under the default
// version, every one with status 500 but the request checks' numeric codes (400). A handler names
// one as an error's Legacy() where its own check words the failure.
#include <string>
#include <string_view>

namespace pos::handler::operation_code {
inline constexpr std::string_view kInvalidID = "invalid_id";            // a path id
inline constexpr std::string_view kInvalidRequest = "invalid_request";  // the body or a query value
inline constexpr std::string_view kInvalidQuery = "invalid_query_parameters";
inline constexpr std::string_view kInternal = "internal_error";  // anything the operation itself says
inline constexpr std::string_view kUnauthorized = "unauthorized";
}  // namespace pos::handler::operation_code

namespace pos::handler {
// Why `text` is no UUID, in the parser's words: a known length with bad digits, or a wrong length.
std::string UuidFailure(std::string_view text);
}  // namespace pos::handler
