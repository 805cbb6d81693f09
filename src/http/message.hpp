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

    // The address of the client that sent the request: the connection's peer, or, when the peer
    // is one of `server.trusted-proxies`, the last address of X-Forwarded-For. IPv4 as dotted
    // quads (also for IPv4 peers of an IPv6 listener), IPv6 in its short form. Set by the server
    // for every request; the one place anything (logs, limits, throttling) should take it from.
    std::string_view ClientAddress() const noexcept { return client_address_; }
    void SetClientAddress(std::string address) { client_address_ = std::move(address); }

private:
    std::string client_address_;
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
