/*
 * Looks up and replaces headers without regard to letter case, and maps status codes to their
 * reason phrases. Headers sit in a plain list searched from the front, so the first match counts
 * and the order of the others is kept.
 */
#include "http/message.hpp"

#include <cctype>

namespace pos::http {

// Compares byte by byte after folding case; names of different length are told apart before the
// loop.
bool IEquals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast is needed because std::tolower is undefined for negative values, which a plain
        // char above 0x7f can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The view points into the stored value, so it must not be used after headers changes. A header
// sent with an empty value looks the same as an absent one.
std::string_view Request::Header(std::string_view name) const noexcept {
    for (const auto& [k, v] : headers)
        if (IEquals(k, name)) return v;
    return {};
}

// A replaced entry keeps its place and the spelling of its name: setting "content-type" over
// "Content-Type" changes only the value.
void Response::SetHeader(std::string_view name, std::string value) {
    for (auto& [k, v] : headers) {
        if (IEquals(k, name)) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::move(value));
}

std::string_view Response::Header(std::string_view name) const noexcept {
    for (const auto& [k, v] : headers)
        if (IEquals(k, name)) return v;
    return {};
}

// The phrases are string literals, so the views stay valid for the whole run.
std::string_view StatusText(int status) noexcept {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Request Entity Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

}  // namespace pos::http
