#pragma once
// Our own small request/response types: handlers never see Beast.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pos::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

bool IEquals(std::string_view a, std::string_view b) noexcept;

struct Request {
    std::string method;     // "GET", "POST", ...
    std::string target;     // raw request target as received
    std::string path;       // percent-decoded path, without the query
    std::string raw_query;  // query string without the leading '?'
    HeaderList headers;     // names as sent by the client
    std::string body;

    // First header with that name, matched case-insensitively; empty when absent.
    std::string_view Header(std::string_view name) const noexcept;
};

struct Response {
    int status = 200;
    HeaderList headers;
    std::string body;

    // Replaces any header of the same name (case-insensitive).
    void SetHeader(std::string_view name, std::string value);
    std::string_view Header(std::string_view name) const noexcept;
};

// Standard reason phrase of a status ("OK", "Not Found"); empty for unknown codes.
std::string_view StatusText(int status) noexcept;

}  // namespace pos::http
