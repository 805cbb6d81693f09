/*
 * Turns an error code into its HTTP status; an unlisted code yields nullopt, not 500.
 */
#include "constants/error_codes.hpp"

namespace pos::constants {

std::optional<int> HttpErrorMap(std::string_view code) {
    if (code == "303" || code == "304" || code == "305" || code == "310") return 400;
    if (code == "900") return 500;
    return std::nullopt;
}

}  // namespace pos::constants
