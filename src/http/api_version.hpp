#pragma once
// The dated versions of the HTTP contract a client may ask for with the Api-Version header. The
// first keeps every answer as it always was; later ones change only what they say.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pos::http {

enum class ApiVersion : uint8_t {
    v2026_12_21,  // the original contract: its statuses and bodies, byte for byte
    v2027_01_01,  // errors as RFC 9457 problem details with their real statuses; 405 with Allow
};

inline constexpr std::string_view kApiVersionHeader = "Api-Version";
inline constexpr std::array<ApiVersion, 2> kApiVersions{ApiVersion::v2026_12_21, ApiVersion::v2027_01_01};
inline constexpr ApiVersion kLatestApiVersion = ApiVersion::v2027_01_01;

constexpr std::string_view Name(ApiVersion v) {
    switch (v) {
        case ApiVersion::v2026_12_21:
            return "2026-12-21";
        case ApiVersion::v2027_01_01:
            return "2027-01-01";
    }
    return "2026-12-21";
}

constexpr std::optional<ApiVersion> ParseApiVersion(std::string_view text) {
    for (ApiVersion v : kApiVersions)
        if (Name(v) == text) return v;
    return std::nullopt;
}

// True when errors are answered as problem details (and wrong methods as 405).
constexpr bool UsesProblems(ApiVersion v) { return v >= ApiVersion::v2027_01_01; }

}  // namespace pos::http
