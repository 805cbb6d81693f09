// A tag that takes no argument must not be given one.
// expect: rule_error::tag_takes_no_argument
#include "util/binding.hpp"

struct Probe {
    std::string email;
};
template <>
struct pos::binding::Contract<Probe> {
    static constexpr std::string_view kName = "Probe";
    static constexpr auto kFields =
        std::make_tuple(F("email", "Email", &Probe::email, "required=true,email"));
};
